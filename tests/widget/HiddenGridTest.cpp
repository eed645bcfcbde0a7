// A run of batches made while the window is hidden, as the host runs it: the
// grid, once shown, is the grid of a window shown throughout the run.
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>

#include <memory>
#include <vector>

#include "WindowFixture.h"
#include "channel/BatchIngestion.h"
#include "channel/ConversationItems.h"
#include "common/Verdicts.h"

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
struct Station : FormObjects {
    Station()
    {
        MakeBlankDatabase(folder.Path() / "DData.mdb", Password, Components);
        ds.SetConnection(folder.Path() / "DData.mdb");
        ds.SetQueryText(BuildResultsSql(11.2));
        ds.Open();
    }
    ~Station()
    {
        window.hide();
        ds.Close();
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
        IngestBatch(items, lists, params, ds, titler);
        ProcessEvents();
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

    ConversationItems items;
    ChannelLists lists;
    WorkingParameters params;
    FormTitler titler{form};
};

// What the shown grid holds and draws, apart from where it is scrolled to.
struct Grid {
    int headerRows = 0;
    int currentRow = -1;
    std::vector<int> selectedRows;
    std::vector<int> indicated;      // rows whose indicator is drawn
    std::vector<std::string> cells;  // text of each cell, "!" after a red one
    std::vector<std::string> titles;
    int rowsOnScreen = 0;
    bool currentOnScreen = false;
    std::vector<int> drawnWrong;  // rows on screen not drawn in the colour of their verdict
};

void ExpectSame(const Grid& got, const Grid& want)
{
    EXPECT_EQ(got.headerRows, want.headerRows);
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
    ProcessEvents();
    Grid g;
    QTableView* view = s.window.DBGrid1();
    QAbstractItemModel* model = view->model();
    g.headerRows = view->verticalHeader()->count();
    g.currentRow = view->currentIndex().row();
    for (const QModelIndex& i : view->selectionModel()->selectedRows())
        g.selectedRows.push_back(i.row());
    for (int r = 0; r < model->rowCount(); ++r) {
        if (!model->headerData(r, Qt::Vertical).toString().isEmpty()) g.indicated.push_back(r);
        for (int c = 0; c < model->columnCount(); ++c) {
            const QModelIndex i = model->index(r, c);
            const bool red = i.data(Qt::ForegroundRole).value<QBrush>().color() == QColor(255, 0, 0);
            g.cells.push_back(i.data().toString().toStdString() + (red ? "!" : ""));
        }
    }
    for (int c = 0; c < model->columnCount(); ++c)
        g.titles.push_back(model->headerData(c, Qt::Horizontal).toString().toStdString());

    const QImage image = view->viewport()->grab().toImage();
    for (int r = 0; r < g.headerRows; ++r) {
        const QRect row = view->visualRect(model->index(r, 0)).united(view->visualRect(model->index(r, 6)));
        if (!image.rect().contains(row)) continue;
        ++g.rowsOnScreen;
        g.currentOnScreen = g.currentOnScreen || r == g.currentRow;
        const bool fails = model->index(r, 6).data().toString() == QString::fromUtf8(FailVerdict);
        for (int c = 0; c < 7; ++c) {
            const QRect cell = view->visualRect(model->index(r, c));
            int red = 0;
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x) {
                    const QColor p = image.pixelColor(x, y);
                    red += p.red() >= 200 && p.green() <= 70 && p.blue() <= 70;
                }
            if ((red > 0) != fails && (c != 6 || fails || !model->index(r, 6).data().toString().isEmpty())) {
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
    Station throughout;
    throughout.window.ShowWindow();
    throughout.Run();
    const Grid afterRun = Look(throughout);
    // A cursor moved by itself (a locate) while the window is shown.
    ASSERT_TRUE(throughout.ds.Locate("h", 5));
    const Grid afterLocate = Look(throughout);

    // What the grid must show: every component, the cursor on the last one
    // written, the failing ones red on screen and the others not.
    ASSERT_EQ(afterRun.headerRows, Components);
    EXPECT_EQ(afterRun.currentRow, 47);
    EXPECT_EQ(afterRun.selectedRows, std::vector<int>{47});
    EXPECT_EQ(afterRun.indicated, std::vector<int>{47});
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
    EXPECT_EQ(afterLocate.indicated, std::vector<int>{4});
    EXPECT_TRUE(afterLocate.currentOnScreen);

    for (bool shownBefore : {false, true}) {
        SCOPED_TRACE(shownBefore ? "hidden after being shown" : "hidden from the start");
        Station hidden;
        if (shownBefore) {
            hidden.window.ShowWindow();
            ProcessEvents();
            hidden.window.HideWindow();
        }
        hidden.Run();
        hidden.window.ShowWindow();
        ExpectSame(Look(hidden), afterRun);
        // Only the cursor moves while the window is hidden again.
        hidden.window.HideWindow();
        ASSERT_TRUE(hidden.ds.Locate("h", 5));
        ProcessEvents();
        hidden.window.ShowWindow();
        ExpectSame(Look(hidden), afterLocate);
    }
}
