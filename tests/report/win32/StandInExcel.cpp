#include "StandInExcel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../ReportCases.h"
#include "StandInClass.h"
#include "common/PathText.h"
#include "reports/ReportLayout.h"

namespace driftsort::test {

namespace fs = std::filesystem;

namespace {

const wchar_t* const ProgIdKey = L"Software\\Classes\\Excel.Application";
const std::wstring ClassKey = std::wstring(L"Software\\Classes\\CLSID\\") + StandInClassText;

// Wine's classes root is the machine's: a user's own classes are not merged into it.
void SetDefault(const std::wstring& key, const std::wstring& value)
{
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
              ERROR_SUCCESS)
        << "cannot register the stand-in";
    // The size is in bytes and includes the closing null, as REG_SZ expects: "ab" takes 3 * 2 = 6.
    RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   DWORD((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
}

std::string Read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

fs::path StandInProgram()
{
    std::string path = DRIFTSORT_EXCEL_STANDIN;
    // A path of the Linux side is on drive Z: here.
    if (!path.empty() && path.front() == '/') path = "Z:" + path;
    return fs::path(PathFromUtf8(path)).make_preferred();
}

StandInExcel::StandInExcel(const fs::path& control, const std::string& mode) : control_(control)
{
    fs::create_directories(control_);
    std::ofstream(control_ / "mode") << mode << "\n";
    // An old pid or log would be taken for this run's, so both go before the keys make a start
    // possible.
    fs::remove(control_ / "pid");
    fs::remove(control_ / "calls.log");
    SetDefault(std::wstring(ProgIdKey) + L"\\CLSID", StandInClassText);
    // Both paths are quoted, so spaces in them do not split the command line and the folder
    // arrives as one argument.
    SetDefault(ClassKey + L"\\LocalServer32",
               L"\"" + StandInProgram().wstring() + L"\" \"" + fs::path(control_).make_preferred().wstring() + L"\"");
}

StandInExcel::~StandInExcel()
{
    // Done first, so that no new server can start while the old one is being ended.
    Unregister();
    if (Running()) {
        ADD_FAILURE() << "the stand-in spreadsheet program outlived the test";
        HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, Pid());
        if (p) {
            TerminateProcess(p, 1);
            WaitForSingleObject(p, 5000);
            CloseHandle(p);
        }
    }
}

void StandInExcel::Unregister()
{
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, ProgIdKey);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, ClassKey.c_str());
}

std::string StandInExcel::Calls() const { return Read(control_ / "calls.log"); }

DWORD StandInExcel::Pid() const
{
    std::ifstream in(control_ / "pid");
    DWORD pid = 0;
    in >> pid;
    return pid;
}

// A wait of 0 milliseconds just asks for the present state.
bool StandInExcel::Running() const { return !WaitUntilGone(0); }

bool StandInExcel::WaitUntilGone(DWORD milliseconds) const
{
    const DWORD pid = Pid();
    // No pid means none was started, and a process that cannot be opened counts as gone.
    if (!pid) return true;
    HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!p) return true;
    const bool gone = WaitForSingleObject(p, milliseconds) == WAIT_OBJECT_0;
    CloseHandle(p);
    return gone;
}

StandInBook StandInTemplate(const std::string& password, long format)
{
    StandInBook book;
    book.format = format;
    // Sets the optional whatever the text, so the template's sheet is protected in each case.
    book.password = password;
    book.cells[{1, 1}] = std::string("试验报告");
    // A longer earlier report: its rows must not stay below the new ones.
    for (int row = FirstDataRow; row < FirstDataRow + TemplateDataRows; ++row) {
        // Numbers the rows from 1: the first data row gets 1, the next 2.
        book.cells[{row, ComponentColumn}] = double(row - FirstDataRow + 1);
        book.cells[{row, ReadingsColumn}] = 1.0;
        book.cells[{row, ReadingsColumn + 2}] = -1.0;
    }
    return book;
}

Cells ReadStandInCells(const fs::path& file)
{
    StandInBook book;
    std::string error;
    Cells cells;
    if (!ReadStandInBook(file, book, error)) {
        ADD_FAILURE() << "reading " << file << " back failed: " << error;
        return cells;
    }
    for (const auto& [at, cell] : book.cells)
        cells.values[{1, at.first, at.second}] = CellText(cell);
    return cells;
}

}  // namespace driftsort::test
