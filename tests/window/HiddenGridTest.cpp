// A run of batches made while the window is hidden, as the host runs it: the
// grid, once shown, is the grid of a window shown throughout the run.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CountingAppControl.h"
#include "ResultsStation.h"
#include "WindowDriver.h"
#include "channel/BatchIngestion.h"
#include "channel/ConversationItems.h"
#include "common/Verdicts.h"
#include "ui/TForm1.h"
#include "ui/WindowPorts.h"

using namespace driftsort;
using namespace driftsort::test;

namespace {

constexpr int Components = 96;

class FormTitler final : public GridTitler {
public:
    explicit FormTitler(TForm1& form) : form_(form) {}
    void RetitleGrid(const WorkingParameters& p) override { form_.RetitleGrid(p); }

private:
    TForm1& form_;
};

// The objects of the program's entry on a database of its own.
struct Station : ResultsStation {
    Station() : ResultsStation(Components) { dataset.Open(); }
    ~Station()
    {
        window->View().HideWindow();
        dataset.Close();
        window->Settle();
    }

    // Readings that leave some components failing: drifts past the limit on
    // every seventh and eleventh, an implausible room reading on the 30th.
    static std::string Reading(int temperature, int h)
    {
        if (temperature == 0) return h == 30 ? "8000" : "100";
        if (temperature == 1) return h % 7 == 0 ? "120.5" : "101";
        return h % 11 == 0 ? "85" : "98.5";
    }
    void Batch(int temperature, int batch)
    {
        static const char* const tags[] = {"25", "45", "85"};
        std::string ddd = std::string(tags[temperature]) + "," + std::to_string(batch);
        for (int n = 15; n >= 0; --n)
            ddd += "," + Reading(temperature, batch * 16 - n);
        items.Poke("ff", "sss", "CF_TEXT", std::to_string(Components) + ",11.2,25,-45,85");
        items.Poke("ff", "ddd", "CF_TEXT", ddd);
        IngestBatch(items, lists, params, dataset, titler);
        window->Settle();
    }
    // Room readings of all, then the low and the high ones of the first 48,
    // so that the cursor ends on component 48, away from the table's end.
    void Run()
    {
        for (int g = 1; g <= 6; ++g)
            Batch(0, g);
        for (int t = 1; t <= 2; ++t)
            for (int g = 1; g <= 3; ++g)
                Batch(t, g);
    }
    void Show()
    {
        window->View().ShowWindow();
        window->Settle();
    }
    void Hide()
    {
        window->View().HideWindow();
        window->Settle();
    }

    CountingAppControl control;
    std::unique_ptr<WindowDriver> window = MakeWindowDriver(dataset, control, log);
    ConversationItems items;
    ChannelLists lists;
    WorkingParameters params;
    FormTitler titler{window->Form()};
};

// What the shown grid holds and draws, apart from where it is scrolled to.
struct Grid {
    int rows = 0;
    int currentRow = -1;
    std::vector<int> selectedRows;
    std::optional<std::vector<int>> indicated;  // rows whose indicator is drawn
    std::vector<std::string> cells;             // text of each cell, "!" after a red one
    std::vector<std::string> titles;
    int rowsOnScreen = 0;
    bool currentOnScreen = false;
    std::vector<int> drawnWrong;  // rows on screen not drawn in the colour of their verdict
};

void ExpectSame(const Grid& got, const Grid& want)
{
    EXPECT_EQ(got.rows, want.rows);
    EXPECT_EQ(got.currentRow, want.currentRow);
    EXPECT_EQ(got.selectedRows, want.selectedRows);
    EXPECT_EQ(got.indicated, want.indicated);
    EXPECT_EQ(got.cells, want.cells);
    EXPECT_EQ(got.titles, want.titles);
    EXPECT_EQ(got.rowsOnScreen, want.rowsOnScreen);
    EXPECT_EQ(got.currentOnScreen, want.currentOnScreen);
    EXPECT_EQ(got.drawnWrong, want.drawnWrong);
}

Grid Look(Station& s)
{
    WindowDriver& w = *s.window;
    w.Redraw();
    Grid g;
    g.rows = w.RowCount();
    g.currentRow = w.CurrentRow();
    g.selectedRows = w.SelectedRows();
    g.indicated = w.IndicatedRows();
    for (int r = 0; r < g.rows; ++r) {
        const bool red = w.TextColour(r, false) == 0xFF0000u;
        for (int c = 0; c < w.ColumnCount(); ++c)
            g.cells.push_back(w.CellText(r, c) + (red ? "!" : ""));
    }
    for (int c = 0; c < w.ColumnCount(); ++c)
        g.titles.push_back(w.ColumnTitle(c));

    for (int r = 0; r < g.rows; ++r) {
        if (!w.RowOnScreen(r)) continue;
        ++g.rowsOnScreen;
        g.currentOnScreen = g.currentOnScreen || r == g.currentRow;
        const bool fails = w.CellText(r, 6) == FailVerdict;
        for (int c = 0; c < 7; ++c) {
            const int red = w.RedPixels(r, c);
            if ((red > 0) != fails && (c != 6 || fails || !w.CellText(r, 6).empty())) {
                g.drawnWrong.push_back(r);
                break;
            }
        }
    }
    return g;
}

}  // namespace

TEST(HiddenGridTest, ShownAfterARunMadeHiddenItIsTheGridOfAWindowShownThroughout)
{
    Grid afterRun, afterLocate;
    {
        Station throughout;
        throughout.Show();
        throughout.Run();
        afterRun = Look(throughout);
        // A cursor moved by itself (a locate) while the window is shown.
        ASSERT_TRUE(throughout.dataset.Locate("h", 5));
        afterLocate = Look(throughout);
    }

    // What the grid must show: every component, the cursor on the last one
    // written, the failing ones red on screen and the others not.
    ASSERT_EQ(afterRun.rows, Components);
    EXPECT_EQ(afterRun.currentRow, 47);
    EXPECT_EQ(afterRun.selectedRows, std::vector<int>{47});
    if (afterRun.indicated) {
        EXPECT_EQ(*afterRun.indicated, std::vector<int>{47});
    }
    EXPECT_EQ(afterRun.titles[4], "低温差值(11.2mv)");
    for (int r = 0; r < Components; ++r) {
        const int h = r + 1;
        const bool fails = h <= 48 && (h % 7 == 0 || h % 11 == 0 || h == 30);
        const std::string verdict = h > 48 ? "" : fails ? std::string(FailVerdict) + "!" : PassVerdict;
        EXPECT_EQ(afterRun.cells[std::size_t(r) * 7 + 6], verdict) << h;
    }
    EXPECT_GT(afterRun.rowsOnScreen, 30);
    EXPECT_TRUE(afterRun.currentOnScreen);
    EXPECT_TRUE(afterRun.drawnWrong.empty());
    EXPECT_EQ(afterLocate.currentRow, 4);
    EXPECT_EQ(afterLocate.selectedRows, std::vector<int>{4});
    if (afterLocate.indicated) {
        EXPECT_EQ(*afterLocate.indicated, std::vector<int>{4});
    }
    EXPECT_TRUE(afterLocate.currentOnScreen);

    for (bool shownBefore : {false, true}) {
        SCOPED_TRACE(shownBefore ? "hidden after being shown" : "hidden from the start");
        Station hidden;
        if (shownBefore) {
            hidden.Show();
            hidden.Hide();
        }
        hidden.Run();
        hidden.Show();
        ExpectSame(Look(hidden), afterRun);
        // Only the cursor moves while the window is hidden again.
        hidden.Hide();
        ASSERT_TRUE(hidden.dataset.Locate("h", 5));
        hidden.window->Settle();
        hidden.Show();
        ExpectSame(Look(hidden), afterLocate);
    }
}
