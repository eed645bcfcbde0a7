// Stand-in output modules for the loader's tests, one per kind of module:
//   FIXTURE_GOOD     an office and list copies that answer with the arguments
//                    they were given, no printer
//   FIXTURE_OLD      built for another version: the entry answers nullptr
//   FIXTURE_THROWS   the entry throws
//   FIXTURE_NO_ENTRY exports no entry
#include <string>

#include "common/Log.h"
#include "common/PathText.h"
#include "reports/OutputModule.h"

using namespace driftsort;

namespace {

class Office final : public Spreadsheets {
public:
    std::unique_ptr<Workbook> Open(const std::filesystem::path& file, std::chrono::steady_clock::time_point) override
    {
        throw SpreadsheetError("fixture office asked for " + Utf8FromPath(file));
    }
};

class Copies final : public ListCopyWriter {
public:
    std::unique_ptr<PrintJob> BeginFileJob(const std::filesystem::path& pdf, const std::string& name) override
    {
        throw PrintError("fixture copy " + name + " into " + Utf8FromPath(pdf));
    }
};

class Module final : public OutputModule {
public:
    Spreadsheets* Office() override { return &office_; }
    ListCopyWriter* ListCopies() override { return &copies_; }

private:
    class Office office_;
    Copies copies_;
};

}  // namespace

#ifndef FIXTURE_NO_ENTRY
extern "C" __attribute__((visibility("default"))) OutputModule* DriftSortOutputModule(
    const OutputModuleContext* context)
{
#if defined(FIXTURE_OLD)
    (void)context;
    return nullptr;
#elif defined(FIXTURE_THROWS)
    (void)context;
    throw std::runtime_error("the fixture refuses to start");
#else
    context->log->Info("fixture", "started for " + Utf8FromPath(context->installationFolder));
    return new Module;
#endif
}
#endif
