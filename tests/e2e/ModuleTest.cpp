// The office and the printer are modules the installed program opens at
// their first use: at rest it has none of their libraries, and a module that
// cannot be opened fails its own code alone.
#include <gtest/gtest.h>
#include <QDBusMessage>
#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "Installation.h"
#include "StartedUp.h"

using namespace driftsort::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The files mapped into the process.
std::set<std::string> MappedFiles(qint64 pid)
{
    // A line of the maps file ends in the path of the file behind the mapping, so everything from
    // the first slash on is the path. Lines without a slash, such as the heap, are left out. A
    // library is mapped in several segments, which the set reduces to one entry. If the maps
    // cannot be opened the set is empty.
    std::set<std::string> files;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);)
        if (const auto slash = line.find('/'); slash != std::string::npos) files.insert(line.substr(slash));
    return files;
}

// The mapped files whose name holds one of the fragments.
std::set<std::string> Matching(const std::set<std::string>& files, std::initializer_list<const char*> fragments)
{
    std::set<std::string> out;
    // Only the file name is compared, so a fragment in a folder's name does not count. A fragment
    // may stand anywhere in the name: "libuno_" finds libuno_sal.so.3.
    for (const auto& f : files)
        for (const char* fragment : fragments)
            if (fs::path(f).filename().string().find(fragment) != std::string::npos) out.insert(f);
    return out;
}

// One path a line, so that a comparison with "" names the unexpected libraries when it fails.
std::string Text(const std::set<std::string>& files)
{
    std::string out;
    for (const auto& f : files)
        out += f + "\n";
    return out;
}

// An item back at "0" means the code was taken, not that its work is done: after "5" and "6" the
// tests also wait for the log. A failed ASSERT here leaves only this helper; the calling test goes
// on.
void Command(Program& program, const QString& code)
{
    ASSERT_EQ(program.Poke("shua", code).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(WaitFor([&] { return program.Item("shua") == "0"; }, 10s));
}

// Sixteen components, all three temperatures, each drifting 100 mV low: all fail.
void StoreFailingRun(Program& program)
{
    ASSERT_EQ(program.Poke("sss", "16,11.2,25,-45,85").type(), QDBusMessage::ReplyMessage);
    // Against the 25 reading of 100, the 45 reading differs by 200 - 100 = 100, far over the limit
    // of 11.2 sent above, and the 85 reading by 0. The one drift is enough to fail a component.
    for (const auto& [tag, value] : {std::pair{"25", "100"}, std::pair{"45", "200"}, std::pair{"85", "100"}}) {
        QString batch = QString(tag) + ",1";
        for (int i = 0; i < 16; ++i)
            batch += QString(",") + value;
        ASSERT_EQ(program.Poke("ddd", batch).type(), QDBusMessage::ReplyMessage);
        // The batch is handed over before the next round pokes another value into the same item.
        Command(program, "1");
    }
}

bool LogHas(const Installation& inst, const std::string& fragment)
{
    // The whole log is searched, from its start, so a fragment to wait for must not occur in it
    // earlier.
    return inst.Log().find(fragment) != std::string::npos;
}

const std::initializer_list<const char*> OfficeLibraries = {"driftsort-office.so", "libuno_", "libreglo", "libstorelo"};
const std::initializer_list<const char*> PrintLibraries = {"driftsort-print.so", "libQt6PrintSupport", "libcups"};

}  // namespace

TEST(ModuleTest, ThePrintLibrariesAreLoadedByTheFirstListAndTheOfficesNotAtAll)
{
    PrivateBus bus;
    Installation inst;
    // A printer the server lacks: the list is not printed, its copy is kept.
    QProcessEnvironment env;
    env.insert("PRINTER", "driftsort-no-such-printer");
    Program program(inst, bus, "DriftSort", env);
    ASSERT_TRUE(StartedUp(program));
    const qint64 pid = program.Process().processId();
    // StartedUp has had an answer that comes only after the start-up sequence, so this also covers
    // what that sequence loads.
    const auto atRest = MappedFiles(pid);
    // With no maps read, the two checks below would hold for an empty set; a library the program
    // must have rules that out.
    ASSERT_FALSE(Matching(atRest, {"libQt6Core"}).empty()) << "the maps are read";
    EXPECT_EQ(Text(Matching(atRest, OfficeLibraries)), "");
    EXPECT_EQ(Text(Matching(atRest, PrintLibraries)), "");

    StoreFailingRun(program);
    Command(program, "6");
    ASSERT_TRUE(WaitFor([&] { return LogHas(inst, "there is no default printer"); }, 30s)) << inst.Log();
    // Read only once the log shows that the list got as far as looking for its printer, since the
    // code is answered earlier.
    const auto listed = MappedFiles(pid);
    EXPECT_EQ(Matching(listed, {"driftsort-print.so"}).size(), 1u) << Text(listed);
    EXPECT_EQ(Matching(listed, {"libQt6PrintSupport"}).size(), 1u) << Text(listed);
    EXPECT_EQ(Text(Matching(listed, OfficeLibraries)), "");
    bool copied = false;
    // The copy lies in a folder named after the day, so the whole drive is searched for its
    // ending.
    for (const auto& e : fs::recursive_directory_iterator(inst.DriveE()))
        copied = copied || e.path().filename().string().ends_with("_Fail.pdf");
    EXPECT_TRUE(copied) << "the module's list copy is in the day folder";
    EXPECT_TRUE(program.Running());
}

TEST(ModuleTest, AModuleThatCannotBeLoadedFailsItsOwnCodeAlone)
{
    PrivateBus bus;
    Installation inst;
    // Two kinds of failure, both set up before the program starts: one module is missing, the
    // other is there but cannot be loaded. The temporary stream is closed at the end of its
    // statement, so the text is on disk by then.
    fs::remove(inst.File("modules/driftsort-office.so"));
    std::ofstream(inst.File("modules/driftsort-print.so"), std::ios::trunc) << "not a shared object\n";
    Program program(inst, bus);
    ASSERT_TRUE(StartedUp(program));
    StoreFailingRun(program);

    Command(program, "5");
    ASSERT_TRUE(WaitFor([&] { return LogHas(inst, "no copy made"); }, 30s)) << inst.Log();
    // Checked without waiting: the reason has to be in the log by the time the report gives up.
    EXPECT_TRUE(LogHas(inst, "cannot load the module " + inst.File("modules/driftsort-office.so").string()))
        << inst.Log();
    Command(program, "6");
    ASSERT_TRUE(WaitFor([&] { return LogHas(inst, inst.File("modules/driftsort-print.so").string()); }, 30s))
        << inst.Log();

    // The channel and the store go on: another batch is stored.
    ASSERT_EQ(program.Poke("ddd", "25,1,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7").type(), QDBusMessage::ReplyMessage);
    Command(program, "1");
    EXPECT_TRUE(program.Running());
    QProcess results;
    results.start(QString::fromStdString(inst.File("driftsort-results").string()),
                  {QString::fromStdString(inst.Folder().string())});
    ASSERT_TRUE(results.waitForFinished(30000));
    const std::string rows = results.readAllStandardOutput().toStdString();
    // Component 1 now has 7 at 25 and keeps 200 and 100 from the first run. The leading line break
    // ties the match to the start of a row; without it the row of component 11, "11,7,200,100,",
    // would match too.
    EXPECT_NE(rows.find("\n1,7,200,100,"), std::string::npos) << rows.substr(0, 400);
}
