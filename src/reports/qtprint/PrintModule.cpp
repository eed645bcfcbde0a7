// Qt Print Support as a module the program opens at its first printed list.
#include "reports/OutputModule.h"
#include "reports/qtprint/QtPrintJobs.h"

namespace {

class PrintModule final : public driftsort::OutputModule {
public:
    explicit PrintModule(const driftsort::OutputModuleContext& c) : printers_(*c.log) {}
    driftsort::PrintService* Printer() override { return &printers_; }
    driftsort::ListCopyWriter* ListCopies() override { return &printers_; }

private:
    driftsort::QtPrintJobs printers_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) driftsort::OutputModule* DriftSortOutputModule(
    const driftsort::OutputModuleContext* context)
{
    if (!context || context->version != driftsort::OutputModuleVersion) return nullptr;
    return new PrintModule(*context);
}
