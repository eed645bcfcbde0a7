/*
 * Draws documents on the default printer through GDI and later asks the Windows spooler what
 * became of them. Beginning a job opens a device context, a document and its first page together;
 * the caller then chooses a font, draws, turns pages, and finishes with End or gives up with
 * Abort. Only a successful End records the printer name and spooler id that StatusOf works from,
 * so the job object may be gone by the time its state is asked for. A page or text call that fails
 * throws PrintError with the system's reason.
 */
#include "reports/win32/GdiPrinter.h"

#include <windows.h>
#include <winspool.h>
// The job's method, not the Windows macro for TextOutA/TextOutW.
#undef TextOut

#include <vector>

#include "common/win32/AnsiText.h"

namespace driftsort {

namespace {

std::string LastErrorText() { return SystemErrorText(GetLastError()); }

// A constructed job has its document and first page open. End and Abort share ended_: once either
// has set it, the other does nothing.
class GdiJob final : public PrintJob {
public:
    GdiJob(std::wstring printer, const std::string& documentName) : printer_(std::move(printer))
    {
        dc_ = CreateDCW(L"WINSPOOL", printer_.c_str(), nullptr, nullptr);
        if (!dc_) throw PrintError("the default printer " + Name() + " cannot be used: " + LastErrorText());
        const std::wstring title = WideFromUtf8(documentName);
        DOCINFOW doc{};
        doc.cbSize = sizeof doc;
        doc.lpszDocName = title.c_str();
        job_ = StartDocW(dc_, &doc);
        if (job_ <= 0) {
            // The reason is read before DeleteDC, which may set a last error of its own. A
            // constructor that throws gets no destructor call, so the context is released here.
            const std::string why = LastErrorText();
            DeleteDC(dc_);
            throw PrintError("the printer " + Name() + " refused the job: " + why);
        }
        // The document is already started, so a refused first page must also cancel the job in the
        // spooler before the context goes.
        try {
            StartNewPage();
        } catch (...) {
            AbortDoc(dc_);
            DeleteDC(dc_);
            throw;
        }
    }
    ~GdiJob() override
    {
        // A job dropped without End, as when an exception unwinds its owner, is cancelled; after
        // End this does nothing.
        Abort();
        if (font_) DeleteObject(font_);
        DeleteDC(dc_);
    }

    PrintableArea Area() override
    {
        // HORZRES and VERTRES count the dots of the printable part of the page, the same dots
        // TextOut takes its x and y in.
        return {GetDeviceCaps(dc_, HORZRES), GetDeviceCaps(dc_, VERTRES), GetDeviceCaps(dc_, LOGPIXELSY)};
    }
    // A negative height asks GDI for an em of that size, not a cell: 12 points at 600 dots per
    // inch give -(12 * 600 / 72) = -100.
    void SetFont(const std::string& name, int points) override
    {
        // The cell of the font is its em at this size, in the printer's dots.
        HFONT font = CreateFontW(-MulDiv(points, GetDeviceCaps(dc_, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                                 FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                 DEFAULT_PITCH | FF_DONTCARE, WideFromUtf8(name).c_str());
        if (!font) throw PrintError("no font \"" + name + "\" for the printer " + Name() + ": " + LastErrorText());
        // The new font goes in before the old one is deleted, since a font must not be deleted
        // while a context has it selected.
        SelectObject(dc_, font);
        if (font_) DeleteObject(font_);
        font_ = font;
    }
    int TextHeight(const std::string& text) override
    {
        const std::wstring wide = WideFromUtf8(text);
        SIZE size{};
        if (!GetTextExtentPoint32W(dc_, wide.c_str(), int(wide.size()), &size))
            throw PrintError("the printer " + Name() + " cannot measure text: " + LastErrorText());
        return size.cy;
    }
    void TextOut(int x, int y, const std::string& text) override
    {
        const std::wstring wide = WideFromUtf8(text);
        if (!TextOutW(dc_, x, y, wide.c_str(), int(wide.size())))
            throw PrintError("the printer " + Name() + " cannot draw text: " + LastErrorText());
    }
    void NewPage() override
    {
        EndThisPage();
        StartNewPage();
    }
    void End() override
    {
        if (ended_) return;
        EndThisPage();
        // Set only after the page has closed, so that a failure there still leaves the destructor
        // to cancel the job, but before EndDoc, so that a failed EndDoc is not followed by
        // AbortDoc.
        ended_ = true;
        if (EndDoc(dc_) <= 0) throw PrintError("the printer " + Name() + " did not take the job: " + LastErrorText());
        queued_ = {Name(), job_};
    }
    void Abort() override
    {
        if (ended_) return;
        ended_ = true;
        AbortDoc(dc_);
    }
    QueuedJob Queued() const override { return queued_; }

private:
    std::string Name() const { return Utf8FromWide(printer_); }
    void StartNewPage()
    {
        if (StartPage(dc_) <= 0) throw PrintError("the printer " + Name() + " refused a page: " + LastErrorText());
        pageOpen_ = true;
    }
    void EndThisPage()
    {
        if (!pageOpen_) return;
        // Cleared first, so that a later End does not try a failed EndPage again.
        pageOpen_ = false;
        if (EndPage(dc_) <= 0) throw PrintError("the printer " + Name() + " refused a page: " + LastErrorText());
    }

    std::wstring printer_;
    HDC dc_ = nullptr;
    HFONT font_ = nullptr;
    // The spooler's id from StartDocW, above zero in a constructed job.
    int job_ = 0;
    bool pageOpen_ = false;
    bool ended_ = false;
    // Stays as default-constructed until EndDoc has succeeded.
    QueuedJob queued_;
};

std::wstring DefaultPrinter()
{
    DWORD size = 0;
    GetDefaultPrinterW(nullptr, &size);
    if (size == 0) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) throw PrintError("there is no default printer");
        throw PrintError("the default printer is not known: " + SystemErrorText(code));
    }
    // The size counts the terminating null: a printer named "Lab" needs 4, and the resize below
    // brings the string back to 3.
    std::wstring name(size, L'\0');
    if (!GetDefaultPrinterW(name.data(), &size))
        throw PrintError("the default printer is not known: " + LastErrorText());
    name.resize(wcslen(name.c_str()));
    return name;
}

// The printer's own state, for a job that still waits in its queue.
JobStatus PrinterStatus(HANDLE printer, const std::string& name)
{
    // The first call only asks for the size, which covers the structure and the strings stored
    // behind it. When the state cannot be read, a default JobStatus is returned.
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (!needed || !GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return {};
    const DWORD status = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data())->Status;
    // The status is a set of bits; a printer both paused and out of paper is reported as paused.
    if (status & PRINTER_STATUS_PAUSED) return {JobStatus::Stopped, "the printer " + name + " is paused"};
    if (status & (PRINTER_STATUS_ERROR | PRINTER_STATUS_OFFLINE | PRINTER_STATUS_PAPER_OUT |
                  PRINTER_STATUS_NOT_AVAILABLE | PRINTER_STATUS_USER_INTERVENTION))
        return {JobStatus::Stopped,
                "the printer " + name + " reports an error (status " + std::to_string(status) + ")"};
    return {};
}

JobStatus StatusOfJob(const QueuedJob& job)
{
    HANDLE printer = nullptr;
    // Not const, because OpenPrinterW takes the name through a pointer to writable characters.
    std::wstring name = WideFromUtf8(job.printer);
    if (!OpenPrinterW(name.data(), &printer, nullptr))
        return {JobStatus::Failed, "lost its printer " + job.printer + " (" + LastErrorText() + ")"};
    JobStatus result;
    DWORD needed = 0;
    GetJobW(printer, DWORD(job.id), 1, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (!needed || !GetJobW(printer, DWORD(job.id), 1, buffer.data(), needed, &needed)) {
        result = {JobStatus::Printed, "handed to the printer by the spooler of " + job.printer};
    } else {
        // Several bits can be set at once, so the order of the tests decides: deletion outranks
        // printed, printed outranks an error, and an error outranks a pause. Only a job with none
        // of these takes its state from the printer.
        const DWORD status = reinterpret_cast<const JOB_INFO_1W*>(buffer.data())->Status;
        if (status & (JOB_STATUS_DELETING | JOB_STATUS_DELETED))
            result = {JobStatus::Failed, "was deleted from the queue"};
        else if (status & JOB_STATUS_PRINTED)
            result = {JobStatus::Printed, {}};
        else if (status & (JOB_STATUS_ERROR | JOB_STATUS_OFFLINE | JOB_STATUS_PAPEROUT | JOB_STATUS_BLOCKED_DEVQ |
                           JOB_STATUS_USER_INTERVENTION))
            result = {JobStatus::Stopped, "it cannot print (status " + std::to_string(status) + ")"};
        else if (status & JOB_STATUS_PAUSED)
            result = {JobStatus::Stopped, "it is paused"};
        else
            result = PrinterStatus(printer, job.printer);
    }
    // The branches above store their result instead of returning it, so that the handle is closed
    // here for all of them.
    ClosePrinter(printer);
    return result;
}

}  // namespace

std::string SystemErrorText(unsigned long code)
{
    // With ALLOCATE_BUFFER the system allocates the text and stores its address here, hence the
    // cast of a pointer's address and the LocalFree. IGNORE_INSERTS leaves placeholders such as %1
    // alone, as no arguments are given.
    wchar_t* text = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide = n && text ? std::wstring(text, n) : std::wstring();
    if (text) LocalFree(text);
    // System messages end in a full stop and a line break, which would split the sentence they are
    // put into: "Access is denied." with its line break becomes "Access is denied (error 5)".
    while (!wide.empty() &&
           (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ' || wide.back() == L'.'))
        wide.pop_back();
    const std::string said = wide.empty() ? "no text for the error" : Utf8FromWide(wide);
    return said + " (error " + std::to_string(code) + ")";
}

std::unique_ptr<PrintJob> GdiPrinter::BeginPrinterJob(const std::string& documentName)
{
    return std::make_unique<GdiJob>(DefaultPrinter(), documentName);
}

std::vector<JobStatus> GdiPrinter::StatusOf(const std::vector<QueuedJob>& jobs)
{
    std::vector<JobStatus> out;
    // One result for each job, in the order given; the printer is opened anew for each.
    for (const auto& job : jobs)
        out.push_back(StatusOfJob(job));
    return out;
}

}  // namespace driftsort
