/*
 * Draws a print job into an A4 PDF with libharu instead of sending it to a printer. Callers work
 * in whole units of 1/600 inch measured down from the top of the page, and the job turns them into
 * PDF points measured up from the bottom. The document is built in memory, and the file is touched
 * only in End, so an aborted job writes nothing. libharu's failures arrive through a handler that
 * stores their text, which the job then puts into the PrintError it throws.
 */
#include "reports/win32/HaruListCopies.h"

#include <hpdf.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "common/PathText.h"

namespace driftsort {

namespace {

constexpr int UnitsPerInch = 600;
// 0.12 points to a unit, so an A4 page of about 595.28 by 841.89 points measures 4961 by 7016
// units.
constexpr double PointsPerUnit = 72.0 / UnitsPerInch;

// libharu reports its failures through a handler; the last one is kept.
void KeepError(HPDF_STATUS error, HPDF_STATUS detail, void* data)
{
    // The longest text, with eight hex digits and ten decimal ones, has 44 characters and fits.
    char text[64];
    std::snprintf(text, sizeof text, "libharu error 0x%04X (detail %u)", unsigned(error), unsigned(detail));
    *static_cast<std::string*>(data) = text;
}

bool IsSongName(const std::string& name)
{
    return name == "宋体" || name == "SimSun" || name == "新宋体" || name == "NSimSun";
}

class HaruJob final : public PrintJob {
public:
    HaruJob(const std::filesystem::path& pdf, const std::string& documentName) : file_(pdf)
    {
        // libharu keeps the address of error_ for as long as the document lives, so the job must
        // not move in memory.
        doc_ = HPDF_New(KeepError, &error_);
        if (!doc_) throw PrintError("cannot make the PDF " + Utf8FromPath(pdf) + ": out of memory");
        HPDF_SetInfoAttr(doc_, HPDF_INFO_TITLE, documentName.c_str());
        HPDF_SetInfoAttr(doc_, HPDF_INFO_CREATOR, "DriftSort");
        // The fonts and encodings have to be registered before SetFont can find SimSun and
        // GB-EUC-H by name.
        if (HPDF_UseCNSFonts(doc_) != HPDF_OK || HPDF_UseCNSEncodings(doc_) != HPDF_OK) Fail("cannot make");
        AddPage();
    }
    ~HaruJob() override { HPDF_Free(doc_); }

    PrintableArea Area() override
    {
        return {int(std::lround(HPDF_Page_GetWidth(page_) / PointsPerUnit)),
                int(std::lround(HPDF_Page_GetHeight(page_) / PointsPerUnit)), UnitsPerInch};
    }
    void SetFont(const std::string& name, int points) override
    {
        // Only the Song face is built in; the lists ask for no other.
        font_ = HPDF_GetFont(doc_, IsSongName(name) ? "SimSun" : "Courier", IsSongName(name) ? "GB-EUC-H" : nullptr);
        if (!font_) Fail("no font for");
        points_ = points;
        SetPageFont();
    }
    // The text itself does not matter: 12 points give 12 / 0.12 = 100 units. Before SetFont the
    // height is 0.
    int TextHeight(const std::string&) override
    {
        // SimSun's cell is one em, as on the printer.
        return int(std::lround(points_ / PointsPerUnit));
    }
    void TextOut(int x, int y, const std::string& text) override
    {
        if (!font_) Fail("no font chosen for");
        // Placed by its top: the baseline is the font's ascent below it.
        const double ascent = HPDF_Font_GetAscent(font_) * points_ / 1000.0;
        // A y of 600 is one inch, so the top lies at 841.89 - 72 = 769.89 points; with 12 points
        // and an ascent of 859 the baseline is about 10.31 lower.
        const double top = HPDF_Page_GetHeight(page_) - y * PointsPerUnit;
        if (HPDF_Page_BeginText(page_) != HPDF_OK ||
            HPDF_Page_TextOut(page_, HPDF_REAL(x * PointsPerUnit), HPDF_REAL(top - ascent), text.c_str()) != HPDF_OK ||
            HPDF_Page_EndText(page_) != HPDF_OK)
            Fail("cannot write text into");
    }
    // A PDF page starts with no font of its own, so the chosen one is set again on each new page.
    void NewPage() override
    {
        AddPage();
        if (font_) SetPageFont();
    }
    void End() override
    {
        if (ended_) return;
        ended_ = true;
        // Written here, not by libharu's fopen: the path may hold Chinese.
        if (HPDF_SaveToStream(doc_) != HPDF_OK) Fail("cannot make");
        std::string bytes(HPDF_GetStreamSize(doc_), '\0');
        HPDF_UINT32 size = HPDF_UINT32(bytes.size());
        const HPDF_STATUS read = HPDF_ReadFromStream(doc_, reinterpret_cast<HPDF_BYTE*>(bytes.data()), &size);
        // The read asks for the whole stream, so reaching its end is no failure; size then holds
        // the count of bytes really read.
        if (read != HPDF_OK && read != HPDF_STREAM_EOF) Fail("cannot make");
        bytes.resize(size);
        std::ofstream out(file_, std::ios::binary | std::ios::trunc);
        out << bytes;
        // Closed before the check, so that an error in the last flush is seen too. A partly
        // written file is removed, and a failure to remove it does not hide the PrintError.
        out.close();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(file_, ec);
            throw PrintError("cannot write the PDF " + Utf8FromPath(file_));
        }
    }
    void Abort() override { ended_ = true; }

private:
    // Callers pass the start of the sentence: "cannot add a page to" is followed by the PDF's path
    // and libharu's error.
    [[noreturn]] void Fail(const std::string& what)
    {
        throw PrintError(what + " the PDF " + Utf8FromPath(file_) + ": " +
                         (error_.empty() ? "no reason given" : error_));
    }
    void AddPage()
    {
        page_ = HPDF_AddPage(doc_);
        if (!page_ || HPDF_Page_SetSize(page_, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT) != HPDF_OK)
            Fail("cannot add a page to");
    }
    void SetPageFont()
    {
        if (HPDF_Page_SetFontAndSize(page_, font_, HPDF_REAL(points_)) != HPDF_OK) Fail("cannot set the font of");
    }

    std::filesystem::path file_;
    std::string error_;
    // Owns the pages and fonts, so page_ and font_ are never freed on their own and are valid only
    // until HPDF_Free.
    HPDF_Doc doc_ = nullptr;
    HPDF_Page page_ = nullptr;
    HPDF_Font font_ = nullptr;
    int points_ = 0;
    bool ended_ = false;
};

}  // namespace

std::unique_ptr<PrintJob> HaruListCopies::BeginFileJob(const std::filesystem::path& pdf,
                                                       const std::string& documentName)
{
    return std::make_unique<HaruJob>(pdf, documentName);
}

}  // namespace driftsort
