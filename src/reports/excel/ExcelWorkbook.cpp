/*
 * Drives one Excel through one report: the constructor starts the program, ties its process to a
 * ServerProcess and opens the file; the methods then work on the first sheet, and Close quits the
 * program and waits for it to end. Operations on the open workbook run through Call, which refuses
 * a closed one and says what was being done when something failed, while Explain names the
 * deadline if that has passed. After a failed start or without Close, the process is ended before
 * the COM references are released.
 */
#include "reports/excel/ExcelWorkbook.h"

#include <memory>
#include <thread>

#include "common/Log.h"
#include "common/PathText.h"
#include "common/win32/AnsiText.h"

namespace driftsort {

namespace {

constexpr long xlExcel8 = 56;  // Excel 97-2003
constexpr long msoAutomationSecurityForceDisable = 3;
constexpr long NeverUpdateLinks = 0;

// The application object made on a thread of its own: starting a local server
// can take the system half a minute to give up, and the deadline is not its.
struct Activation {
    // Both events are manual-reset, so a signal given before the other side starts to wait is not
    // lost.
    Activation() : done(CreateEventW(nullptr, TRUE, FALSE, nullptr)), taken(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
    }
    ~Activation()
    {
        if (done) CloseHandle(done);
        if (taken) CloseHandle(taken);
    }
    HANDLE done;
    HANDLE taken;  // the caller took the stream, or gave up
    HRESULT hr = E_FAIL;
    IStream* stream = nullptr;
    bool abandoned = false;  // written before taken is set
};

// Runs on a detached thread and shares the Activation with StartApplication, so the events live
// until the later of the two is done with them. The object is marshalled into a stream because the
// caller lives in another apartment.
void Activate(const std::shared_ptr<Activation>& a, CLSID clsid)
{
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IDispatch* application = nullptr;
    a->hr =
        CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, reinterpret_cast<void**>(&application));
    if (SUCCEEDED(a->hr)) a->hr = CoMarshalInterThreadInterfaceInStream(IID_IDispatch, application, &a->stream);
    SetEvent(a->done);
    // Keeps this thread's reference and its COM alive until the caller has unmarshalled its own;
    // leaving earlier could take the object away in between.
    WaitForSingleObject(a->taken, INFINITE);
    if (a->abandoned) {
        // Nobody will unmarshal the stream now, so the reference it holds must be given back
        // explicitly.
        if (a->stream) CoReleaseMarshalData(a->stream), a->stream->Release();
        // Started after all, too late: it quits as it would at the end of a report.
        if (application) {
            // late takes over the reference and releases it at the end of this block, before
            // CoUninitialize; application is nulled so that it is not released a second time
            // below.
            Dispatch late(application);
            application = nullptr;
            try {
                late.Call(L"Quit");
            } catch (const SpreadsheetError&) {
            }
        }
    }
    if (application) application->Release();
    if (SUCCEEDED(init)) CoUninitialize();
}

// Waits for Activate no longer than the deadline. Each way out after the thread has started sets
// taken, without which that thread would wait forever, and each failure there also ends the
// server.
Dispatch StartApplication(const CLSID& clsid, std::chrono::steady_clock::time_point deadline, ServerProcess& server)
{
    auto a = std::make_shared<Activation>();
    if (!a->done || !a->taken) throw AutomationError("no event to wait for the spreadsheet program", E_OUTOFMEMORY);
    std::thread([a, clsid] { Activate(a, clsid); }).detach();
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // With the deadline already past, left is negative; it is raised to 0 for a mere check, since
    // a negative count cast to DWORD would become a wait of weeks.
    if (WaitForSingleObject(a->done, DWORD(std::max<long long>(0, left.count()))) != WAIT_OBJECT_0) {
        // The flag goes first: setting the event is what lets the other thread read it.
        a->abandoned = true;
        SetEvent(a->taken);
        server.End();
        throw AutomationError("the spreadsheet program did not start by the deadline; it was ended", RPC_E_TIMEOUT);
    }
    if (FAILED(a->hr)) {
        SetEvent(a->taken);
        server.End();
        throw AutomationError("starting the spreadsheet program: " + AutomationErrorText(a->hr), a->hr);
    }
    IDispatch* application = nullptr;
    const HRESULT hr = CoGetInterfaceAndReleaseStream(a->stream, IID_IDispatch, reinterpret_cast<void**>(&application));
    // The call above has released the stream, whether it succeeded or not.
    a->stream = nullptr;
    SetEvent(a->taken);
    if (FAILED(hr)) {
        server.End();
        throw AutomationError("reaching the spreadsheet program: " + AutomationErrorText(hr), hr);
    }
    return Dispatch(application);
}

// Letters count from A = 1 with no zero digit, hence the column - 1. For 28, 27 % 26 = 1 gives B
// and 27 / 26 = 1 gives A in front: "AB". For 26 it stops after "Z".
std::string ColumnName(int column)
{
    std::string name;
    for (; column > 0; column = (column - 1) / 26)
        name.insert(name.begin(), char('A' + (column - 1) % 26));
    return name;
}

}  // namespace

// Both corners are part of the block, hence the - 1: 768 rows and 3 columns from row 3, column 3
// end at row 770, column 5, "C3:E770".
std::string RangeAddress(int row, int column, int rows, int columns)
{
    return ColumnName(column) + std::to_string(row) + ":" + ColumnName(column + columns - 1) +
           std::to_string(row + rows - 1);
}

// Rethrows as a plain SpreadsheetError with the action in front, so the HRESULT of an
// AutomationError survives only in the text.
template <typename F>
auto ExcelWorkbook::Call(const std::string& doing, F&& f) -> decltype(f())
{
    if (closed_) throw SpreadsheetError(doing + ": the workbook is closed");
    try {
        return f();
    } catch (const SpreadsheetError& e) {
        throw SpreadsheetError(Explain(doing + ": " + e.what()));
    }
}

// Once the watchdog has ended the program, pending calls fail with COM errors that say little; the
// deadline is then named as the cause and the original text kept in brackets. It needs server_, so
// it must be called before server_ is reset.
std::string ExcelWorkbook::Explain(const std::string& what) const
{
    if (server_ && server_->DeadlinePassed())
        return "the spreadsheet program did not finish by the deadline and was ended (" + what + ")";
    return what;
}

ExcelWorkbook::ExcelWorkbook(const std::filesystem::path& file, std::chrono::steady_clock::time_point deadline,
                             const ExcelOptions& options, Log& log)
    : deadline_(deadline), options_(options), log_(log)
{
    const std::string progId = Utf8FromWide(options_.progId);
    CLSID clsid{};
    const HRESULT hr = CLSIDFromProgID(options_.progId.c_str(), &clsid);
    if (FAILED(hr))
        throw AutomationError("no spreadsheet program registered as " + progId + ": " + AutomationErrorText(hr), hr);
    // Must come before the start: it notes which processes of this program file already run, so
    // that the new one can be told from them.
    server_ = std::make_unique<ServerProcess>(LocalServerImage(clsid), deadline_);
    try {
        application_ = StartApplication(clsid, deadline_, *server_);
        // Its window names its process, which must not outlive the report.
        bool adopted = false;
        // An unknown window costs only a warning, as the process can still be found by its program
        // file. After the deadline there is nothing left to go on with.
        try {
            adopted = server_->Adopt(reinterpret_cast<HWND>(static_cast<LONG_PTR>(application_.Get(L"Hwnd").AsLong())));
        } catch (const SpreadsheetError& e) {
            if (server_->DeadlinePassed()) throw;
            log_.Warning("report", std::string("the spreadsheet program does not name its window: ") + e.what());
        }
        if (!adopted && !server_->AdoptNewProcess())
            log_.Warning("report", "the spreadsheet program's process is not known; it is ended by its program file");
        const std::string path = Utf8FromPath(std::filesystem::path(file).make_preferred());
        Call("opening " + path, [&] {
            application_.Put(L"Visible", Variant::Boolean(false));
            application_.Put(L"DisplayAlerts", Variant::Boolean(false));
            // The template's macros never run.
            application_.Put(L"AutomationSecurity", Variant(msoAutomationSecurityForceDisable));
            application_.Object(L"WorkBooks").Call(L"Open", {Variant(path), Variant(NeverUpdateLinks)});
            book_ = application_.Object(L"Workbooks", {Variant(1L)});
            if (!book_) throw SpreadsheetError("no workbook is open");
            sheet_ = book_.Object(L"Worksheets", {Variant(1L)});
            if (!sheet_) throw SpreadsheetError(path + " has no worksheet");
        });
    } catch (const SpreadsheetError& e) {
        // The destructor does not run for a constructor that throws, so the cleanup is done here,
        // in the same order: end the process, release the references, then drop the ServerProcess.
        const std::string what = Explain(e.what());
        server_->End();
        Release();
        server_.reset();
        throw SpreadsheetError(what);
    }
}

ExcelWorkbook::~ExcelWorkbook()
{
    // A program that may hang is ended before its references are let go: releasing one waits for it.
    if (!closed_ && server_) server_->End();
    Release();
    server_.reset();
}

// Goes from the sheet up to the application. Empty references are skipped, so the destructor may
// call it again after Close.
void ExcelWorkbook::Release()
{
    sheet_.Reset();
    book_.Reset();
    application_.Reset();
}

std::string ExcelWorkbook::FirstSheetName()
{
    return Call("asking for the name of the first sheet", [&] { return sheet_.Get(L"Name").AsText(); });
}

bool ExcelWorkbook::FirstSheetProtected()
{
    return Call("asking whether the first sheet is protected", [&] { return sheet_.Get(L"ProtectContents").AsBool(); });
}

void ExcelWorkbook::UnprotectFirstSheet(const std::string& password)
{
    Call("unprotecting the first sheet", [&] { sheet_.Call(L"Unprotect", {Variant(password)}); });
}

void ExcelWorkbook::ProtectFirstSheet(const std::string& password)
{
    Call("protecting the first sheet", [&] { sheet_.Call(L"protect", {Variant(password)}); });
}

void ExcelWorkbook::SetText(int row, int column, const std::string& text)
{
    // The quote prefix keeps it a text: Excel takes a value as if typed, and
    // would read "11.2" as a number and "-45℃测量值(mv)" as a formula.
    Call("writing a cell", [&] {
        sheet_.Object(L"Cells", {Variant(long(row)), Variant(long(column))}).Put(L"Value", Variant("'" + text));
    });
}

// The whole block travels in one call instead of one per cell. Address and array both take their
// width from the first row, so they agree in size; an empty block has no valid address and is left
// out.
void ExcelWorkbook::SetBlock(int row, int column, const ReportBlock& block)
{
    if (block.empty() || block.front().empty()) return;
    Call("writing a block", [&] {
        const std::string address = RangeAddress(row, column, int(block.size()), int(block.front().size()));
        sheet_.Object(L"Range", {Variant(address)}).Put(L"Value2", Variant::Block(block));
    });
}

Dispatch ExcelWorkbook::ActiveBook() const
{
    Dispatch active = application_.Object(L"ActiveWorkBook");
    // An invisible Excel may have no active workbook: ours is the first.
    return active ? std::move(active) : application_.Object(L"Workbooks", {Variant(1L)});
}

bool ExcelWorkbook::Modified()
{
    return Call("asking whether the workbook changed", [&] { return !ActiveBook().Get(L"Saved").AsBool(); });
}

// SaveAs goes to the workbook's own full name and so replaces the file; DisplayAlerts, switched
// off at the start, keeps Excel from asking about it.
void ExcelWorkbook::Save()
{
    Call("saving the workbook", [&] {
        const Dispatch book = ActiveBook();
        // Stations open these files with Excel 97 too: a template in another format is saved as one.
        if (book.Get(L"FileFormat").AsLong() == xlExcel8)
            book.Call(L"Save");
        else
            book.Call(L"SaveAs", {book.Get(L"FullName"), Variant(xlExcel8)});
    });
}

// Carries on after a failure so that the program ends in any case, and throws the first failure
// only at the very end. A second call does nothing.
void ExcelWorkbook::Close()
{
    if (closed_) return;
    std::string failure;
    try {
        Call("closing the workbooks", [&] { application_.Object(L"WorkBooks").Call(L"Close"); });
    } catch (const SpreadsheetError& e) {
        failure = e.what();
    }
    try {
        Call("quitting the spreadsheet program", [&] { application_.Call(L"Quit"); });
    } catch (const SpreadsheetError& e) {
        if (failure.empty()) failure = e.what();
    }
    // Excel ends once the last reference to it is gone.
    Release();
    // The grace period never reaches past the deadline: with 4 seconds left and a quitGrace of 10,
    // the wait is 4 seconds.
    const auto grace = std::min(deadline_, std::chrono::steady_clock::now() + options_.quitGrace);
    if (!server_->WaitForEnd(grace)) {
        server_->End();
        if (!server_->DeadlinePassed())
            log_.Warning("report", "the spreadsheet program was still running after Quit; it was ended");
    }
    // A deadline that passed during the shutdown is a failure too, even if both calls above went
    // through.
    if (server_->DeadlinePassed() && failure.empty()) failure = Explain("ending the spreadsheet program");
    // Set before the throw, so that after a failed Close the destructor does not try to end the
    // program again and later calls are refused.
    closed_ = true;
    server_.reset();
    if (!failure.empty()) throw SpreadsheetError(failure);
}

}  // namespace driftsort
