/*
 * Paints lists with QPainter, onto the default CUPS printer or into a PDF file. PaintedJob holds
 * the painter and places the text; PrinterJob and FileJob supply the device, begin the painter in
 * their constructors or throw, and finish it in End or Abort. An active painter marks a job that
 * is still open: once it is finished, further calls of End and Abort do nothing. Jobs hold a
 * reference to the factory's SongFaces, so they must be gone before the factory is.
 */
#include "reports/qtprint/QtPrintJobs.h"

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
#include "reports/qtprint/CupsJobs.h"

namespace driftsort {

namespace {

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
        // Dots per em, with 72 points to the inch: 20 points at 600 dpi are 166.7, rounded to 167,
        // and 42 such lines take 7014 of the roughly 7016 dots of an A4 page's height. 0 marks the
        // other faces, whose height TextHeight takes from the font metrics.
        emCell_ = SongFaces::IsSongName(name) ? std::lround(points * painter_.device()->logicalDpiY() / 72.0) : 0;
    }
    int TextHeight(const std::string&) override { return emCell_ ? int(emCell_) : painter_.fontMetrics().height(); }
    void TextOut(int x, int y, const std::string& text) override
    {
        // drawText places the baseline at its y, so the ascent is added to make y the top of the
        // line.
        painter_.drawText(x, y + painter_.fontMetrics().ascent(), QString::fromStdString(text));
    }

protected:
    PrintableArea AreaOf(const QRect& area, int resolution) const { return {area.width(), area.height(), resolution}; }

    SongFaces& faces_;
    // Being in the base, it is destroyed after the derived class's printer_ or writer_, so the
    // derived destructors call Abort to end it while its device still exists.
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
        // QPrinter turns to PDF output when its printer name is empty; the format check catches
        // that before anything is painted.
        if (printer_.outputFormat() != QPrinter::NativeFormat || !printer_.isValid())
            throw PrintError("the default printer " + destination.printerName().toStdString() + " cannot be used");
        printer_.setDocName(QString::fromStdString(documentName));
        title_ = documentName;
        // The printer's own paper, and no margins beyond what it cannot
        // print on: the painter's origin is the corner of the printable
        // area, as on a printer canvas (Qt's own default adds 10 pt).
        if (const QPageSize paper = destination.defaultPageSize(); paper.isValid()) printer_.setPageSize(paper);
        // Set after the paper, since the minimum margins can depend on it.
        printer_.setPageMargins(printer_.pageLayout().minimumMargins(), printer_.pageLayout().units());
        if (!painter_.begin(&printer_))
            throw PrintError("the printer " + destination.printerName().toStdString() + " refused the job");
    }
    ~PrinterJob() override { Abort(); }

    PrintableArea Area() override
    {
        return AreaOf(printer_.pageRect(QPrinter::DevicePixel).toRect(), printer_.resolution());
    }
    QueuedJob Queued() const override { return queued_; }
    void NewPage() override
    {
        if (!printer_.newPage()) throw PrintError("the printer refused a new page");
    }
    void End() override
    {
        if (!painter_.isActive()) return;
        const bool ended = painter_.end();
        // Ending the painter is what hands the job over, so the printer's state is checked only
        // now. The painter is inactive from here on, so after a throw below Abort has nothing left
        // to do.
        if (!ended || printer_.printerState() == QPrinter::Error || printer_.printerState() == QPrinter::Aborted)
            throw PrintError("the printer " + printer_.printerName().toStdString() + " did not take the job");
        // Qt drops the server's answer to the job; libcups keeps it as this
        // thread's last status.
        if (const CupsRefusal answer = LastCupsRefusal(); answer.refused)
            throw PrintError("the printer " + printer_.printerName().toStdString() +
                             " refused the job: " + answer.text);
        // Qt names the queue by its printer name without the instance.
        const std::string queue = printer_.printerName().section('/', 0, 0).toStdString();
        // This lookup makes a request of its own, which replaces the thread's last status, so it
        // must follow the refusal check. A printer named "laser/draft" is looked up as "laser"; a
        // job that is not found gets the number 0.
        queued_ = {queue, FindSubmittedJob(queue, title_)};
    }
    void Abort() override
    {
        if (!painter_.isActive()) return;
        // Comes before end(), which would otherwise submit the pages painted so far.
        printer_.abort();
        painter_.end();
    }

private:
    QPrinter printer_;
    std::string title_;
    QueuedJob queued_;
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

    PrintableArea Area() override
    {
        return AreaOf(writer_.pageLayout().paintRectPixels(writer_.resolution()), writer_.resolution());
    }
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
        // After End the painter is inactive, so a finished copy is not removed.
        if (!painter_.isActive()) return;
        // Ending the painter finishes writing the file before it is removed. The removal reports
        // failure through ec instead of throwing, as the destructor runs this too.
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

std::vector<JobStatus> QtPrintJobs::StatusOf(const std::vector<QueuedJob>& jobs) { return CupsJobStatus(jobs); }

std::unique_ptr<PrintJob> QtPrintJobs::BeginFileJob(const std::filesystem::path& pdf, const std::string& documentName)
{
    return std::make_unique<FileJob>(faces_, pdf, documentName);
}

}  // namespace driftsort
