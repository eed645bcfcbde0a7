/*
 * Prints one page of text lines straight through QPrinter and QPainter on the default printer, and
 * throws if there is none or the job fails.
 */
#include "BarePrintPage.h"

#include <QFont>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <cmath>
#include <stdexcept>

namespace driftsort::bench {

void BarePrintPage(const QString& family, int points, const std::vector<std::string>& lines,
                   const std::string& documentName)
{
    const auto destination = QPrinterInfo::defaultPrinter();
    if (destination.isNull()) throw std::runtime_error("there is no default printer");
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(destination.printerName());
    printer.setDocName(QString::fromStdString(documentName));
    if (destination.defaultPageSize().isValid()) printer.setPageSize(destination.defaultPageSize());
    // Set after the page size, because the minimum margins can depend on it.
    printer.setPageMargins(printer.pageLayout().minimumMargins(), printer.pageLayout().units());
    QPainter painter;
    if (!painter.begin(&printer)) throw std::runtime_error("the printer refused the job");
    QFont font(family);
    font.setPointSize(points);
    painter.setFont(font);
    // One em in device pixels, at 72 points to the inch: 10 points at 1200 dpi give 167.
    const int height = int(std::lround(points * printer.logicalDpiY() / 72.0));
    // Lines closer where a full page of them is taller than the printable area.
    const int area = int(printer.pageRect(QPrinter::DevicePixel).height());
    // A full page is 42 lines: 41 steps and one line height. With height 167 and area 6000, 42 *
    // 167 = 7014 is too tall, so the pitch is 5833 / 41 = 142 and the page takes 5989.
    const int pitch = 42 * height > area ? (area - height) / 41 : height;
    // drawText takes the baseline, so without the ascent the first line would stick out above the
    // page.
    const int ascent = painter.fontMetrics().ascent();
    for (std::size_t n = 0; n < lines.size(); ++n)
        painter.drawText(0, int(n) * pitch + ascent, QString::fromStdString(lines[n]));
    // Qt's CUPS engine hands the job to the server here.
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        throw std::runtime_error("the printer did not take the job");
}

}  // namespace driftsort::bench
