#pragma once
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace driftsort {

struct SpreadsheetError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The file is not a workbook a report can fill: the spreadsheet program does
// not read it as an Excel 97 workbook. Nothing was written.
struct NotAWorkbookError : SpreadsheetError {
    using SpreadsheetError::SpreadsheetError;
};

// One cell of a block: a number, or empty.
using ReportCell = std::optional<double>;
using ReportBlock = std::vector<std::vector<ReportCell>>;

// A workbook open in a spreadsheet program that this call started. Rows and
// columns count from 1, as the report's cells are named. Every call throws
// SpreadsheetError when the program refuses or has gone.
class Workbook {
public:
    virtual ~Workbook() = default;  // ends the program if Close() did not
    virtual std::string FirstSheetName() = 0;
    virtual bool FirstSheetProtected() = 0;
    // A wrong password throws; the sheet stays protected.
    virtual void UnprotectFirstSheet(const std::string& password) = 0;
    virtual void ProtectFirstSheet(const std::string& password) = 0;
    virtual void SetText(int row, int column, const std::string& text) = 0;
    virtual void SetBlock(int row, int column, const ReportBlock& block) = 0;
    virtual bool Modified() = 0;
    virtual void Save() = 0;  // in place, in the file's own format
    // Closes the workbook and ends the program; after it, only the destructor.
    virtual void Close() = 0;
};

// Starts a spreadsheet program for one workbook. All the work on the returned
// workbook, its Close() included, must end by the deadline, or the program is
// ended and the calls still waiting fail. Open throws NotAWorkbookError for a
// file the program does not read as an Excel 97 workbook, and
// SpreadsheetError when it could not save the file (it opened it read-only).
class Spreadsheets {
public:
    virtual ~Spreadsheets() = default;
    virtual std::unique_ptr<Workbook> Open(const std::filesystem::path& file,
                                           std::chrono::steady_clock::time_point deadline) = 0;
};

}  // namespace driftsort
