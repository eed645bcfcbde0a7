// The results window, its grid and navigator, as each platform draws them,
// on a real measurement database.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "WindowContract.h"
#include "common/Verdicts.h"
#include "store/ResetDatabase.h"
#include "ui/GridColumns.h"

using namespace driftsort;
using namespace driftsort::test;

namespace {

using ResultsWindowTest = WindowContract;

// In the order they stand from left to right: the place test expects button i at x = 150 * i, so
// Last starts at 450. A change of order here breaks that check.
constexpr NavigatorButton Buttons[] = {NavigatorButton::First, NavigatorButton::Prior, NavigatorButton::Next,
                                       NavigatorButton::Last};
// The grid's width of a column that names none.
constexpr int StandardWidth = 64;

}  // namespace

// The style checks run twice, before and after the first show, because showing a window can change
// its place in the stacking order and the task bar.
TEST_F(ResultsWindowTest, WindowAndPartsHaveTheirPlacesAndSizes)
{
    dataset.Open();
    EXPECT_EQ(window->Title(), "试验报告");
    EXPECT_FALSE(window->Visible());  // created hidden
    EXPECT_EQ(window->ClientSize(), (Place{0, 0, 615, 749}));
    EXPECT_TRUE(window->FixedSize());
    EXPECT_FALSE(window->HasMinimiseOrMaximise());
    EXPECT_TRUE(window->OnTop());
    EXPECT_FALSE(window->InTaskBar());
    const FontSeen font = window->Font();
    SCOPED_TRACE("drawn with " + std::to_string(font.drawn) + " points");
    EXPECT_EQ(font.family, "MS Sans Serif");
    EXPECT_EQ(font.points, 8);
    // The drawn size may be off by the rounding to whole pixels: at 96 dpi 8 points are 10.67
    // pixels, and a font of 11 pixels is 8.25 points, still within the half point.
    EXPECT_NEAR(font.drawn, 8.0, 0.5);

    view.ShowWindow();
    window->Settle();
    EXPECT_TRUE(window->OnTop());  // still, once shown
    EXPECT_FALSE(window->InTaskBar());
    EXPECT_EQ(window->ClientSize(), (Place{0, 0, 615, 749}));
    EXPECT_EQ(window->GridPlace(), (Place{8, 8, 601, 721}));
    // The parts fit the client height exactly: the grid ends at 8 + 721 = 729, the navigator
    // starts two pixels below at 731 and ends at 731 + 18 = 749.
    EXPECT_EQ(window->NavigatorPlace(), (Place{8, 731, 600, 18}));
    const char* names[] = {"First", "Prior", "Next", "Last"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(window->NavigatorButtonName(Buttons[i]), names[i]);
        // Button places count from the navigator's own corner, not the window's: the first is at 0
        // although the navigator stands at 8, and four times 150 fills its width of 600.
        EXPECT_EQ(window->NavigatorButtonPlace(Buttons[i]), (Place{150 * i, 0, 150, 18}));
    }
}

// Shows the window twice: the first show must centre it, and the second must leave it where it was
// moved in between.
TEST_F(ResultsWindowTest, CentredTheFirstTimeThenWhereItWasLeft)
{
    const Place area = window->WorkArea();
    EXPECT_FALSE(window->Visible());  // created hidden
    view.ShowWindow();
    window->Settle();
    ASSERT_TRUE(window->Visible());
    // Centred, and never above the top of a screen too small for it.
    const Place centred = window->CentredPart();
    // In an area 1000 wide starting at 0, a part 615 wide goes to 385 / 2 = 192. Where the part is
    // larger than the area the half difference is negative, and the area's own edge is taken
    // instead.
    EXPECT_EQ(centred.x, std::max(area.x, area.x + (area.width - centred.width) / 2));
    EXPECT_EQ(centred.y, std::max(area.y, area.y + (area.height - centred.height) / 2));
    EXPECT_EQ(window->Frame().x, centred.x);
    EXPECT_EQ(window->Frame().y, centred.y);

    // A place near the corner of the work area, so that centring again on the second show would be
    // noticed.
    window->MoveFrameTo(area.x + 13, area.y + 17);
    view.HideWindow();
    window->Settle();
    EXPECT_FALSE(window->Visible());
    view.ShowWindow();
    window->Settle();
    EXPECT_EQ(window->Frame().x, area.x + 13);
    EXPECT_EQ(window->Frame().y, area.y + 17);
}

// Widths and fields belong to the column, titles to the working parameters. The test retitles
// several times in a row and checks after each that nothing but titles 1 to 5 has changed.
TEST_F(ResultsWindowTest, ColumnsKeepFieldsAndWidthsWhileTheTitlesFollowTheParameters)
{
    dataset.Open();
    const int widths[] = {47, StandardWidth, StandardWidth, StandardWidth, 120, 120, 80};
    const char* fields[] = {"h", "a", "b", "c", "cz1", "cz2", "jy"};
    const char* initial[] = {"元器件",          "常温(mv)",        "低温(mv)", "高温(mv)",
                             "低温差值(0.8mv)", "高温差值(0.8mv)", "检验"};
    ASSERT_EQ(window->ColumnCount(), 7);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(window->ColumnTitle(i), initial[i]);
        EXPECT_EQ(window->ColumnWidth(i), widths[i]);
        // The std::string makes this a comparison of the text; two plain char pointers would be
        // compared by address.
        EXPECT_EQ(GridColumns[i].field, std::string(fields[i]));
        EXPECT_TRUE(window->ColumnTitleCentred(i));
    }

    struct Case {
        WorkingParameters p;
        const char* titles[5];
    };
    // The first three parameters become the titles of columns 1 to 3 and the last one the limit in
    // columns 4 and 5; the fourth (768, 500, 0) appears in no title. Numbers are written without
    // trailing zeros: 8 gives "8mv", 125.5 keeps its fraction.
    const Case cases[] = {
        {{25, -45, 85, 768, 11.2}, {"25℃(mv)", "-45℃(mv)", "85℃(mv)", "低温差值(11.2mv)", "高温差值(11.2mv)"}},
        {{20, -40, 125.5, 500, 8}, {"20℃(mv)", "-40℃(mv)", "125.5℃(mv)", "低温差值(8mv)", "高温差值(8mv)"}},
        {{0, 0, 0, 0, 0.05}, {"0℃(mv)", "0℃(mv)", "0℃(mv)", "低温差值(0.05mv)", "高温差值(0.05mv)"}},
    };
    // A width the user dragged stays; only the titles change.
    window->DragColumnWidth(2, 90);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.titles[3]);
        form.RetitleGrid(c.p);
        EXPECT_EQ(window->ColumnTitle(0), "元器件");
        for (int i = 1; i <= 5; ++i)
            EXPECT_EQ(window->ColumnTitle(i), c.titles[i - 1]) << i;
        EXPECT_EQ(window->ColumnTitle(6), "检验");
        // The titles start at column 1, hence i - 1 above, while the widths here start at column
        // 0; the 90 in third place is the dragged column 2.
        const int now[] = {47, StandardWidth, 90, StandardWidth, 120, 120, 80};
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(window->ColumnWidth(i), now[i]) << i;
            EXPECT_TRUE(window->ColumnTitleCentred(i)) << i;
        }
    }
    // A width set by the program still takes effect after the retitling, both narrower and back to
    // the former 120.
    view.SetColumnWidth(4, 60);
    EXPECT_EQ(window->ColumnWidth(4), 60);
    view.SetColumnWidth(4, 120);
    EXPECT_EQ(window->ColumnWidth(4), 120);
}

// Starts with a shown window on a closed dataset, so that the rows have to reach the grid through
// the opening, and leave it through the closing, without another show.
TEST_F(ResultsWindowTest, GridShowsTheDatasetRowsAndEachColumnItsField)
{
    view.ShowWindow();
    window->Settle();
    EXPECT_EQ(window->RowCount(), 0);  // closed: empty
    Store({{1, 100, 110, 95}, {2, -3.25, std::nullopt, 6.75}});
    dataset.Open();
    EXPECT_EQ(window->RowCount(), dataset.RecordCount());
    // Only two components have readings, yet each component has its row.
    EXPECT_EQ(window->RowCount(), Components);
    // Component 1's readings are all different: each column shows its own field.
    const char* first[] = {"1", "100", "110", "95", "10.0", "-5.0", "合格"};
    // The differences are taken against the second column: 110 - 100 = 10.0 and 95 - 100 = -5.0
    // for component 1. Component 2 lacks one reading, so its first difference is empty, while 6.75
    // - (-3.25) still gives 10.0.
    const char* second[] = {"2", "-3.25", "", "6.75", "", "10.0", ""};  // no verdict without all three
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(window->CellText(0, i), first[i]);
        EXPECT_EQ(window->CellText(1, i), second[i]);
        EXPECT_TRUE(window->CellCentred(0, i));
    }
    EXPECT_EQ(window->CellText(Components - 1, 0), std::to_string(Components));

    // Rows the dataset no longer has are gone from the grid.
    ASSERT_TRUE(dataset.Locate("h", 2));
    dataset.DeleteCurrent();
    window->Settle();
    EXPECT_EQ(window->RowCount(), Components - 1);
    // Component 2 stood in row 1; with it gone, component 3 moves up into that row.
    EXPECT_EQ(window->CellText(1, 0), "3");
    dataset.Close();
    window->Settle();
    EXPECT_EQ(window->RowCount(), 0);
}

// Every title and every cell is centred, before and after the titles follow
// new parameters: as the grid says, and as it draws them.
TEST_F(ResultsWindowTest, TitlesAndCellsAreCentredAlsoAfterRetitling)
{
    Store({{1, 1, 2, 3}, {2, 5, 5, 5}, {3, -7, std::nullopt, 8}});
    dataset.Open();
    view.ShowWindow();
    for (const bool retitled : {false, true}) {
        SCOPED_TRACE(retitled ? "retitled" : "as made");
        // The new limit makes the titles shorter, "(8mv)" after "(0.8mv)", so text still drawn at
        // the old offset would be off centre.
        if (retitled) form.RetitleGrid({20, -40, 125, 768, 8});
        window->Redraw();
        for (int column = 0; column < 7; ++column) {
            SCOPED_TRACE("column " + std::to_string(column) + " " + window->ColumnTitle(column));
            EXPECT_TRUE(window->ColumnTitleCentred(column));
            const InkMargins title = window->TitleInk(column);
            EXPECT_TRUE(title.Centred()) << "title margins " << title.left << ", " << title.right;
            // Rows below the selected first one, whose background is the grid's own.
            for (int row = 1; row < 3; ++row) {
                // Component 3 has no low reading, which leaves cells without text; they have no
                // ink whose margins could be measured.
                if (window->CellText(row, column).empty()) continue;
                EXPECT_TRUE(window->CellCentred(row, column));
                const InkMargins cell = window->CellInk(row, column);
                EXPECT_TRUE(cell.Centred()) << "row " << row + 1 << " \"" << window->CellText(row, column)
                                            << "\" margins " << cell.left << ", " << cell.right;
            }
        }
    }
}

// Checks the red in two ways: first the colour the grid answers for a row, selected or not, then
// the pixels drawn in each cell. The first can be right while the selection's own drawing hides
// it.
TEST_F(ResultsWindowTest, EveryCellOfAFailingRowAndOnlyOfOneIsPureRed)
{
    Store(Judged);
    dataset.Open();
    for (int row = 0; row < 9; ++row) {
        SCOPED_TRACE(row + 1);
        ASSERT_EQ(window->CellText(row, 6), JudgedVerdicts[row]);
        const bool failing = std::string(JudgedVerdicts[row]) == FailVerdict;
        for (bool selected : {false, true}) {
            const auto colour = window->TextColour(row, selected);
            if (failing)
                EXPECT_EQ(colour, std::optional<std::uint32_t>(0xFF0000)) << selected;
            else
                EXPECT_EQ(colour, std::nullopt) << selected;  // the grid's own colour stays
        }
    }

    // As drawn, with the selected row once on a failing and once on a
    // passing component: the selection does not take the red away.
    view.ShowWindow();
    for (int selected : {2, 0}) {
        SCOPED_TRACE("selected row " + std::to_string(selected + 1));
        dataset.MoveTo(selected);
        window->Settle();
        // The pixels below say nothing about a selected row unless the selection has really
        // followed the cursor, so stop here if it has not.
        ASSERT_EQ(window->SelectedRows(), std::vector<int>{selected});
        window->Redraw();
        for (int row = 0; row < 9; ++row) {
            const bool failing = std::string(JudgedVerdicts[row]) == FailVerdict;
            for (int column = 0; column < 7; ++column) {
                // An empty cell draws no red, so a failing row among the nine needs text in all
                // seven columns for this check to hold.
                const int red = window->RedPixels(row, column);
                if (failing)
                    EXPECT_GT(red, 0) << "row " << row + 1 << " column " << column;
                else
                    EXPECT_EQ(red, 0) << "row " << row + 1 << " column " << column;
            }
        }
    }
}

// Moves the cursor by button, by the dataset and by a click on a row, and after each move makes
// the same checks through expectAt.
TEST_F(ResultsWindowTest, NavigatorMovesTheCursorAndTheGridFollowsIt)
{
    dataset.Open();
    view.ShowWindow();
    const int last = dataset.RecordCount() - 1;
    ASSERT_EQ(last, Components - 1);
    // Compares the dataset's cursor with what the grid shows for it. Settle comes first, since the
    // window may follow the cursor only once its waiting events are handled.
    auto expectAt = [&](int row) {
        window->Settle();
        EXPECT_EQ(dataset.RecNo(), row);
        EXPECT_EQ(window->CurrentRow(), row);
        EXPECT_EQ(window->SelectedRows(), std::vector<int>{row});  // the whole row, and only it
        EXPECT_TRUE(window->RowOnScreen(row));
        // Checked only where the driver reports an indicator; without a value there is nothing to
        // compare.
        if (const auto indicated = window->IndicatedRows()) {
            EXPECT_EQ(*indicated, std::vector<int>{row});
        }
        // On row 0 only Next and Last are enabled, on the last row only First and Prior, and in
        // between all four.
        const bool up = row > 0, down = row < last;
        EXPECT_EQ(window->Enabled(NavigatorButton::First), up);
        EXPECT_EQ(window->Enabled(NavigatorButton::Prior), up);
        EXPECT_EQ(window->Enabled(NavigatorButton::Next), down);
        EXPECT_EQ(window->Enabled(NavigatorButton::Last), down);
    };
    expectAt(0);

    struct Step {
        NavigatorButton button;
        int row;
    };
    // Each step starts where the one before ended: 0, 1, 2, last, last - 1, 0. The order of the
    // steps is therefore part of the expected rows.
    for (const Step& s :
         {Step{NavigatorButton::Next, 1}, Step{NavigatorButton::Next, 2}, Step{NavigatorButton::Last, last},
          Step{NavigatorButton::Prior, last - 1}, Step{NavigatorButton::First, 0}}) {
        SCOPED_TRACE(window->NavigatorButtonName(s.button));
        window->Click(s.button);
        expectAt(s.row);
    }

    // The cursor moved by others (a batch, a locate): the grid follows, and shows the row.
    ASSERT_TRUE(dataset.Locate("h", 25));
    // Components count from 1 and rows from 0, so component 25 is on row 24 while no row has been
    // deleted.
    expectAt(24);
    ASSERT_TRUE(dataset.Locate("h", 38));
    expectAt(37);
    dataset.Reopen();  // a reopen puts it on the first row
    expectAt(0);

    // A click on a row moves the cursor there.
    window->ClickRow(5);
    expectAt(5);

    // A closed dataset: an empty grid and nothing to move.
    dataset.Close();
    window->Settle();
    EXPECT_EQ(window->RowCount(), 0);
    for (auto b : Buttons)
        EXPECT_FALSE(window->Enabled(b));
    window->Click(NavigatorButton::Next);  // and a click does nothing
    // The click must not open the dataset again either.
    EXPECT_FALSE(dataset.IsOpen());
}

TEST_F(ResultsWindowTest, CellsCannotBeEdited)
{
    Store({{3, 1, 2, 3}});
    dataset.Open();
    view.ShowWindow();
    for (int column = 0; column < 7; ++column)
        EXPECT_FALSE(window->CellEditable(2, column)) << column;
    // Row 2 is component 3 and column 1 its first reading, stored as 1 above; that text must still
    // be there after the attempt.
    window->TryToEdit(2, 1);
    window->Settle();
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(window->CellText(2, 1), "1");
    EXPECT_EQ(window->RowCount(), Components);  // and nothing inserted
    EXPECT_EQ(RowsInFile(3), 1);
}

TEST_F(ResultsWindowTest, CtrlDeleteAsksAndDeletesTheCurrentRowOnlyOnOk)
{
    // Component 3 fails with 120 - 100 = 20 and component 4 passes with no difference. The text
    // colour at the cursor thus tells which of the two is there.
    Store({{3, 100, 120, 100}, {4, 100, 100, 100}});
    dataset.Open();
    view.ShowWindow();
    struct Case {
        const char* name;
        bool ctrl;
        bool shift;
        bool ok;
        bool asks;
        bool deletes;
    };
    // The case that deletes has to be last, since the others look for component 3 with RowOf. The
    // first two would answer OK, so a question that came up by mistake would also cost the row.
    const Case cases[] = {
        {"Delete alone", false, false, true, false, false},
        {"Shift+Delete", false, true, true, false, false},
        {"Ctrl+Delete, Cancel", true, false, false, true, false},
        {"Ctrl+Delete, OK", true, false, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case freshly read rows and puts the cursor back on component 3, whatever the
        // case before left behind.
        dataset.Reopen();
        dataset.MoveTo(RowOf(3));
        window->Settle();
        const int before = dataset.RecordCount();
        const DeleteQuestion asked = window->PressDelete(c.ctrl, c.shift, c.ok, {});
        window->Settle();
        EXPECT_EQ(asked.shown, c.asks);
        if (c.asks) {
            EXPECT_EQ(asked.text, "Delete record?");
            EXPECT_EQ(asked.title, "Confirm");
            EXPECT_TRUE(asked.okAndCancel);
        }
        EXPECT_EQ(RowsInFile(3), c.deletes ? 0 : 1);
        EXPECT_EQ(RowsInFile(4), 1);
        EXPECT_EQ(dataset.RecordCount(), before - (c.deletes ? 1 : 0));
        EXPECT_EQ(window->RowCount(), dataset.RecordCount());
        // The cursor stays on the same place, now the next component, and
        // the colours follow the rows that are left.
        EXPECT_EQ(dataset.FieldText("h"), c.deletes ? "4" : "3");
        EXPECT_EQ(window->CurrentRow(), dataset.RecNo());
        EXPECT_EQ(window->SelectedRows(), std::vector<int>{dataset.RecNo()});
        // Before the deletion the cursor is on the failing component 3, which has a colour of its
        // own; afterwards it is on component 4, which has none.
        EXPECT_EQ(window->TextColour(dataset.RecNo(), false).has_value(), !c.deletes);
    }
    EXPECT_EQ(RowsInFile(3), 0);
    // Neither the keys nor the answers may ask the program to end.
    EXPECT_EQ(control.terminations, 0);
}

// The question runs the message loop, and the poll with it: a command that
// arrives before the answer must not change which row goes.
TEST_F(ResultsWindowTest, ACommandWhileTheDeleteQuestionIsOpenDoesNotChangeWhatIsDeleted)
{
    // One component for each case, as the first two are deleted for good before the next case
    // starts.
    Store({{3, 100, 120, 100}, {5, 100, 120, 100}, {7, 100, 120, 100}});
    dataset.Open();
    view.ShowWindow();
    struct Case {
        const char* name;
        int asked;
        std::function<void()> meanwhile;
        bool deleted;
    };
    // Each action takes the cursor off the row asked about: the locate puts it on component 4, the
    // reopen on the first row. After the reset the rows belong to another database, so the answer
    // must delete nothing.
    const Case cases[] = {
        {"a batch moves the cursor", 3, [this] { ASSERT_TRUE(dataset.Locate("h", 4)); }, true},
        {"the rows are read again", 5, [this] { dataset.Reopen(); }, true},
        {"a reset replaces the database", 7, [this] { ResetDatabase(dataset, connections, db, blank, 11.2, log); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // RowOf looks the component up anew because earlier cases shift the rows: with component 3
        // gone, component 5 is on row 3 instead of 4.
        dataset.MoveTo(RowOf(c.asked));
        window->Settle();
        const int before = dataset.RecordCount();
        const DeleteQuestion asked = window->PressDelete(true, false, true, c.meanwhile);
        window->Settle();
        ASSERT_TRUE(asked.shown);
        EXPECT_EQ(RowsInFile(c.asked), c.deleted ? 0 : 1);
        // The neighbour and component 1 are where the cursor may have gone meanwhile; a deletion
        // at the cursor instead of the row asked about would take one of them.
        EXPECT_EQ(RowsInFile(c.asked + 1), 1);
        EXPECT_EQ(RowsInFile(1), 1);
        // The reset brings back the rows deleted by the first two cases, so the count is the full
        // one again and not the one taken before the question.
        EXPECT_EQ(dataset.RecordCount(), c.deleted ? before - 1 : Components);
        EXPECT_EQ(window->RowCount(), dataset.RecordCount());
    }
    EXPECT_TRUE(log.Contains("grid delete", "component 7 is no longer among the rows shown when asked"));
}
