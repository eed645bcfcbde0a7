#include "reports/qtprint/QtPrintJobs.h"

#include <cups/cups.h>
#include <dlfcn.h>
#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <cmath>
#include <system_error>

#include "common/PathText.h"

namespace driftsort {

namespace {

// The server's answer to this thread's last request, as libcups keeps it.
// The program does not link libcups (it would load with all it needs at every
// start); Qt's print plugin has loaded it by the time a job ends.
struct CupsAnswer {
    bool refused = false;
    std::string text;
};

CupsAnswer LastCupsAnswer()
{
    void* cups = dlopen("libcups.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (!cups) return {};  // the job did not go through libcups
    CupsAnswer answer;
    const auto lastError = reinterpret_cast<decltype(&cupsLastError)>(dlsym(cups, "cupsLastError"));
    const auto lastErrorString = reinterpret_cast<decltype(&cupsLastErrorString)>(dlsym(cups, "cupsLastErrorString"));
    if (lastError && lastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
        answer.refused = true;
        const char* text = lastErrorString ? lastErrorString() : nullptr;
        answer.text = text ? text : "no reason given";
    }
    dlclose(cups);
    return answer;
}

// The painter side both kinds of job share: a canvas with its text placed by
// the top of the line, as the printer canvas places it.
class PaintedJob : public PrintJob {
public:
    explicit PaintedJob(SongFaces& faces) : faces_(faces) {}

    void SetFont(const std::string& name, int points) override
    {
        QFont font(faces_.Family(name));
        font.setPointSize(points);
        painter_.setFont(font);
        emCell_ = SongFaces::IsSongName(name) ? std::lround(points * painter_.device()->logicalDpiY() / 72.0) : 0;
    }
    int TextHeight(const std::string&) override { return emCell_ ? int(emCell_) : painter_.fontMetrics().height(); }
    void TextOut(int x, int y, const std::string& text) override
    {
        painter_.drawText(x, y + painter_.fontMetrics().ascent(), QString::fromStdString(text));
    }

protected:
    SongFaces& faces_;
    QPainter painter_;
    long emCell_ = 0;
};

class PrinterJob final : public PaintedJob {
public:
    PrinterJob(SongFaces& faces, const std::string& documentName)
        : PaintedJob(faces), printer_(QPrinter::HighResolution)
    {
        const auto destination = QPrinterInfo::defaultPrinter();
        if (destination.isNull()) throw PrintError("there is no default printer");
        printer_.setPrinterName(destination.printerName());
        if (printer_.outputFormat() != QPrinter::NativeFormat || !printer_.isValid())
            throw PrintError("the default printer " + destination.printerName().toStdString() + " cannot be used");
        printer_.setDocName(QString::fromStdString(documentName));
        // The lines start at the top edge of the sheet: a page of 42 lines
        // needs all of its height.
        printer_.setFullPage(true);
        if (!painter_.begin(&printer_))
            throw PrintError("the printer " + destination.printerName().toStdString() + " refused the job");
    }
    ~PrinterJob() override { Abort(); }

    void NewPage() override
    {
        if (!printer_.newPage()) throw PrintError("the printer refused a new page");
    }
    void End() override
    {
        if (!painter_.isActive()) return;
        const bool ended = painter_.end();
        if (!ended || printer_.printerState() == QPrinter::Error || printer_.printerState() == QPrinter::Aborted)
            throw PrintError("the printer " + printer_.printerName().toStdString() + " did not take the job");
        // Qt drops the server's answer to the job; libcups keeps it as this
        // thread's last status.
        if (const CupsAnswer answer = LastCupsAnswer(); answer.refused)
            throw PrintError("the printer " + printer_.printerName().toStdString() +
                             " refused the job: " + answer.text);
    }
    void Abort() override
    {
        if (!painter_.isActive()) return;
        printer_.abort();
        painter_.end();
    }

private:
    QPrinter printer_;
};

class FileJob final : public PaintedJob {
public:
    FileJob(SongFaces& faces, const std::filesystem::path& pdf, const std::string& documentName)
        : PaintedJob(faces), file_(pdf), writer_(QString::fromStdString(Utf8FromPath(pdf)))
    {
        writer_.setTitle(QString::fromStdString(documentName));
        writer_.setCreator("DriftSort");
        writer_.setResolution(600);
        writer_.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                          QPageLayout::Millimeter));
        if (!painter_.begin(&writer_)) throw PrintError("cannot write " + Utf8FromPath(pdf));
    }
    ~FileJob() override { Abort(); }

    void NewPage() override
    {
        if (!writer_.newPage()) throw PrintError("cannot add a page to " + Utf8FromPath(file_));
    }
    void End() override
    {
        if (painter_.isActive() && !painter_.end()) throw PrintError("cannot finish " + Utf8FromPath(file_));
    }
    void Abort() override
    {
        if (!painter_.isActive()) return;
        painter_.end();
        std::error_code ec;
        std::filesystem::remove(file_, ec);
    }

private:
    std::filesystem::path file_;
    QPdfWriter writer_;
};

}  // namespace

std::unique_ptr<PrintJob> QtPrintJobs::BeginPrinterJob(const std::string& documentName)
{
    return std::make_unique<PrinterJob>(faces_, documentName);
}

std::unique_ptr<PrintJob> QtPrintJobs::BeginFileJob(const std::filesystem::path& pdf, const std::string& documentName)
{
    return std::make_unique<FileJob>(faces_, pdf, documentName);
}

}  // namespace driftsort
