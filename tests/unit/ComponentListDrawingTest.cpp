// How a page is drawn on a job, with a canvas that records what it is told.
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/Clock.h"
#include "reports/ComponentList.h"
#include "reports/ComponentListCopy.h"
#include "reports/PrintJob.h"

using namespace driftsort;

namespace {

// The record lives outside the job, which PrintListPage receives as a unique_ptr and may destroy
// before it returns or throws. Tests read it from the print service afterwards.
struct Recording {
    std::string font;
    int points = 0;
    std::vector<std::tuple<int, int, std::string>> lines;
    bool ended = false, aborted = false;
};

class RecordingJob final : public PrintJob {
public:
    RecordingJob(Recording& r, int failAtLine, PrintableArea area) : r_(r), failAtLine_(failAtLine), area_(area) {}
    PrintableArea Area() override { return area_; }
    void SetFont(const std::string& name, int points) override
    {
        r_.font = name;
        r_.points = points;
    }
    // The same height for any text makes the expected positions plain multiples: lines at 0, 83
    // and 166.
    int TextHeight(const std::string&) override { return 83; }
    void TextOut(int x, int y, const std::string& text) override
    {
        // Compares with the number of lines already recorded, so 1 lets the first line through and
        // fails on the second. The default of -1 matches no size, so nothing fails.
        if (int(r_.lines.size()) == failAtLine_) throw PrintError("paper jam");
        r_.lines.emplace_back(x, y, text);
    }
    void NewPage() override {}
    void End() override { r_.ended = true; }
    void Abort() override { r_.aborted = true; }
    QueuedJob Queued() const override { return {"Laser", 7}; }

private:
    Recording& r_;
    int failAtLine_;
    PrintableArea area_;
};

class RecordingPrinters final : public PrintService {
public:
    std::unique_ptr<PrintJob> BeginPrinterJob(const std::string&) override
    {
        return std::make_unique<RecordingJob>(recording, failAtLine, area);
    }
    std::vector<JobStatus> StatusOf(const std::vector<QueuedJob>& jobs) override
    {
        // One default status for each job asked about, so the answer keeps the length of the
        // question.
        return std::vector<JobStatus>(jobs.size());
    }
    Recording recording;
    int failAtLine = -1;
    // Exactly 42 lines of the text height, 3486 units: a full page just fits and the layout need
    // not be reduced.
    PrintableArea area{4000, 83 * 42, 300};
};

}  // namespace

TEST(ComponentListDrawing, LinesGoDownFromTheTopEdgeByTheTextHeight)
{
    RecordingPrinters printers;
    // The page text has no separators between its entries; the layout has to split it into three
    // lines itself.
    const auto sent = PrintListPage(printers, "1-005 Fail2-002 Fail6-060 Fail", "list");
    EXPECT_FALSE(sent.layout.reduced);
    EXPECT_EQ(sent.queued.printer, "Laser");
    EXPECT_EQ(sent.queued.id, 7);
    const auto& r = printers.recording;
    EXPECT_EQ(r.font, "宋体");
    EXPECT_EQ(r.points, 20);
    using Line = std::tuple<int, int, std::string>;
    EXPECT_EQ(r.lines, (std::vector<Line>{{0, 0, "1-005 Fail"}, {0, 83, "2-002 Fail"}, {0, 166, "6-060 Fail"}}));
    EXPECT_TRUE(r.ended);
    EXPECT_FALSE(r.aborted);
}

// A sheet whose printable area is shorter than 42 lines of the text height:
// the lines come closer, and the last one still ends inside the area.
TEST(ComponentListDrawing, OnAShortPrintableAreaAFullPageStillFits)
{
    RecordingPrinters printers;
    printers.area = {2329, 3208, 300};  // A4 with 18/36 pt margins at 300 dpi
    std::string page;
    // The zero padding keeps every entry at ten characters, from "1-001 Fail" to "1-042 Fail".
    for (int n = 1; n <= 42; ++n)
        page += "1-" + std::string(n < 10 ? "00" : "0") + std::to_string(n) + " Fail";
    const auto sent = PrintListPage(printers, page, "list");
    EXPECT_TRUE(sent.layout.reduced);
    const auto& lines = printers.recording.lines;
    ASSERT_EQ(lines.size(), 42u);
    // 42 lines of 83 would need 3486 units, but only 3208 are there. The last line keeps its full
    // height, so 3125 units are shared by 41 steps, 76 each after integer division. The last line
    // then starts at 3116 and ends at 3199.
    EXPECT_EQ(std::get<1>(lines[1]) - std::get<1>(lines[0]), (3208 - 83) / 41);
    EXPECT_LE(std::get<1>(lines.back()) + 83, 3208);
    EXPECT_EQ(std::get<2>(lines.back()), "1-042 Fail");
    for (const auto& line : lines)
        EXPECT_EQ(std::get<0>(line), 0);
}

TEST(ComponentListDrawing, AJobThatAFailureInterruptsIsAborted)
{
    RecordingPrinters printers;
    // The first line is drawn and the second throws, so the job is interrupted with part of its
    // page already out.
    printers.failAtLine = 1;
    EXPECT_THROW(PrintListPage(printers, "1-005 Fail2-002 Fail", "list"), PrintError);
    // The error has to reach the caller and the job has to be aborted as well; ending it would
    // send a partial list as if it were whole.
    EXPECT_TRUE(printers.recording.aborted);
    EXPECT_FALSE(printers.recording.ended);
}

TEST(ComponentListDrawing, TheCopyIsNamedAfterTheTimeAndTheList)
{
    // One-digit hours, minutes and seconds are padded to two digits, and the date does not appear
    // in the name.
    EXPECT_EQ(ListCopyFileName({2026, 12, 22, 6, 3, 9}, ListKind::Fail), "06时03分09秒_Fail.pdf");
    EXPECT_EQ(ListCopyFileName({2026, 1, 2, 23, 59, 0}, ListKind::Pass), "23时59分00秒_Pass.pdf");
}
