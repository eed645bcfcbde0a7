// The office as a module the program opens at its first report.
#include "reports/OutputModule.h"
#include "reports/uno/OfficeSettings.h"
#include "reports/uno/UnoSpreadsheets.h"

namespace {

// The office is a member, so the pointer from Office() holds only while this module lives.
class OfficeModule final : public driftsort::OutputModule {
public:
    explicit OfficeModule(const driftsort::OutputModuleContext& c)
        : office_(driftsort::LoadOfficeOptions(c.installationFolder))
    {
    }
    driftsort::Spreadsheets* Office() override { return &office_; }

private:
    driftsort::UnoSpreadsheets office_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) driftsort::OutputModule* DriftSortOutputModule(
    const driftsort::OutputModuleContext* context)
{
    // A context of another version may be laid out differently, so no field but the version is
    // read before this check.
    if (!context || context->version != driftsort::OutputModuleVersion) return nullptr;
    // Nothing here keeps or deletes the module: it passes to the caller.
    return new OfficeModule(*context);
}
