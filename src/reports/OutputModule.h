#pragma once
#include <filesystem>

#include "reports/PrintJob.h"
#include "reports/Workbook.h"

namespace driftsort {

class Log;

// The outputs a module of the program makes once it is opened: the
// spreadsheet program, the printer, the list copies; a module makes some of
// them and answers nullptr for the others. They live as long as the module
// object.
class OutputModule {
public:
    virtual ~OutputModule() = default;
    virtual Spreadsheets* Office() { return nullptr; }
    virtual PrintService* Printer() { return nullptr; }
    virtual ListCopyWriter* ListCopies() { return nullptr; }
};

// What the program hands to a module it opens. Bumped whenever this header,
// Workbook.h or PrintJob.h change: a module of another build is refused.
inline constexpr int OutputModuleVersion = 1;

struct OutputModuleContext {
    int version = OutputModuleVersion;
    std::filesystem::path installationFolder;  // where installation.ini is
    Log* log = nullptr;
};

// A module exports one function by this name, of type OutputModuleEntryFunction:
// it returns a new module object (the caller owns it), or nullptr when the
// context's version is not the one it was built for; it may throw.
inline constexpr const char* OutputModuleEntry = "DriftSortOutputModule";
using OutputModuleEntryFunction = OutputModule* (*)(const OutputModuleContext*);

}  // namespace driftsort
