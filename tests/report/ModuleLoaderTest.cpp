// The loader of the output modules, on stand-in modules built beside the tests.
#include "reports/posix/OutputModuleLoader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "common/Log.h"
#include "reports/posix/ModuleOutputs.h"

using namespace driftsort;
namespace fs = std::filesystem;

namespace {

// The folder comes from the build as a macro, so the tests find their modules whatever directory
// they are started in.
const fs::path Fixtures = DRIFTSORT_FIXTURE_MODULES;

// Turns the way f ended into a text, so that one comparison checks the exception's type and its
// message together. An Error gives its bare message, while another std::exception gets a prefix
// and so cannot equal the expected text. Callers name Error; F is deduced.
template <typename Error, typename F>
std::string FailureOf(F&& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("another exception: ") + e.what();
    }
    return "no exception";
}

}  // namespace

TEST(ModuleLoaderTest, TheModulesOutputsAreThoseOfOneModuleObjectOpenedOnce)
{
    MemoryLog log;
    OutputModuleLoader loader(Fixtures / "fixture-good.so", "/srv/station", log);
    EXPECT_TRUE(log.Entries().empty()) << "nothing is opened before the first use";

    // Several threads at once, as the list's follower and its job may.
    std::vector<OutputModule*> seen(4);
    std::vector<std::thread> threads;
    // The lambda's s is the vector's element itself, so each thread writes a slot of its own. The
    // vector has its full size beforehand and is read only after the joins.
    for (auto& s : seen)
        threads.emplace_back([&] { s = &loader.Get(); });
    for (auto& t : threads)
        t.join();
    for (auto* s : seen)
        EXPECT_EQ(s, seen.front());
    // Four calls of Get leave two entries, the fixture's own start and the loader's message. A
    // second opening by a late thread would add to them.
    ASSERT_EQ(log.Entries().size(), 2u) << "one start, one load";
    EXPECT_TRUE(log.Contains("fixture", "started for /srv/station"));
    EXPECT_TRUE(log.Contains("modules", "loaded " + (Fixtures / "fixture-good.so").string()));

    ModuleSpreadsheets office(loader);
    // The fixture throws its arguments back as the message, so the text shows that the call
    // reached the module with the path unchanged.
    EXPECT_EQ(FailureOf<SpreadsheetError>([&] { office.Open("/srv/station/DReport.xls", {}); }),
              "fixture office asked for /srv/station/DReport.xls");
    ModulePrinting printing(loader);
    EXPECT_EQ(FailureOf<PrintError>([&] { printing.BeginFileJob("/srv/e/list.pdf", "fail list"); }),
              "fixture copy fail list into /srv/e/list.pdf");
    // This module offers no printer, which comes out as a PrintError naming the module's file.
    EXPECT_EQ(FailureOf<PrintError>([&] { printing.BeginPrinterJob("fail list"); }),
              "the module " + (Fixtures / "fixture-good.so").string() + " has no printer");
}

TEST(ModuleLoaderTest, AModuleThatCannotBeOpenedFailsEachUseWithItsReason)
{
    // The process id in the name keeps test runs going on at the same time apart.
    const fs::path garbage = fs::temp_directory_path() / ("driftsort-not-a-module-" + std::to_string(getpid()) + ".so");
    // The unnamed stream closes at the end of the statement, so the text is in the file before a
    // loader opens it.
    std::ofstream(garbage) << "not a shared object\n";
    struct Case {
        fs::path file;
        std::string reason;
    };
    // The cases follow a loading step by step: opening the file, finding the entry, comparing the
    // version, starting. The first two reasons stop at the colon, because the system's own wording
    // follows it.
    const Case cases[] = {
        {Fixtures / "no-such-module.so", "cannot load the module " + (Fixtures / "no-such-module.so").string() + ": "},
        {garbage, "cannot load the module " + garbage.string() + ": "},
        {Fixtures / "fixture-no-entry.so",
         "the module " + (Fixtures / "fixture-no-entry.so").string() + " has no entry DriftSortOutputModule"},
        {Fixtures / "fixture-old.so",
         "the module " + (Fixtures / "fixture-old.so").string() + " was built for another version of the program"},
        {Fixtures / "fixture-throws.so",
         "the module " + (Fixtures / "fixture-throws.so").string() + " did not start: the fixture refuses to start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        MemoryLog log;
        OutputModuleLoader loader(c.file, "/srv/station", log);
        ModuleSpreadsheets office(loader);
        ModulePrinting printing(loader);
        // Each use tries again, and each fails with the interface's own error.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Only as many characters as the expected reason has are compared, which leaves the
            // system's part of the message open.
            EXPECT_EQ(FailureOf<SpreadsheetError>([&] {
                          office.Open("/srv/station/DReport.xls", {});
                      }).substr(0, c.reason.size()),
                      c.reason);
            EXPECT_EQ(FailureOf<PrintError>([&] { printing.BeginPrinterJob("fail list"); }).substr(0, c.reason.size()),
                      c.reason);
        }
        EXPECT_FALSE(log.Contains("modules", "loaded"));
    }
    fs::remove(garbage);
}
