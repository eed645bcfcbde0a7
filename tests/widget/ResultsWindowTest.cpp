// The results window, its grid and navigator as real widgets on a real
// measurement database.
#include <QFontInfo>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QToolButton>

#include "WindowFixture.h"
#include "store/ResetDatabase.h"
#include "ui/GridColumns.h"
#include "ui/qt/DBNavigator.h"
#include "ui/qt/ResultsModel.h"

using namespace driftsort;
using namespace driftsort::test;

namespace {

// Adds shortcuts for reading the grid as a user meets it: header titles, column widths, drawn
// pixels and key presses. Title and Width ask the live model and view, so they give the state at
// the moment of the call.
class ResultsWindowTest : public WindowFixture {
protected:
    QString Title(int column) const
    {
        return window.DBGrid1()->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    int Width(int column) const { return window.DBGrid1()->columnWidth(column); }

    // Pixels of the row's cell as drawn that are (close to) pure red.
    int RedPixels(const QImage& image, int row, int column) const
    {
        // visualRect gives viewport coordinates, so the image must be a grab of the viewport, not
        // of the whole grid with its headers. The row must also be scrolled into view, or the
        // rectangle lies outside the image.
        const QRect cell = window.DBGrid1()->visualRect(window.DBGrid1()->model()->index(row, column));
        int red = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The comparison adds 1 or 0. The margins let slightly blended glyph edges count:
                // (255, 0, 0) and (210, 60, 60) do, while white, black and a pale (255, 128, 128)
                // do not.
                red += c.red() >= 200 && c.green() <= 70 && c.blue() <= 70;
            }
        return red;
    }

    void Press(Qt::KeyboardModifiers modifiers, Qt::Key key = Qt::Key_Delete)
    {
        // sendEvent delivers synchronously and does not take ownership, so events on the stack are
        // fine and no keyboard focus is needed. When the key opens a question, this call returns
        // only after it has been answered.
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(window.DBGrid1(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(window.DBGrid1(), &release);
    }
};

}  // namespace

TEST_F(ResultsWindowTest, WindowAndPartsHaveTheirPlacesAndSizes)
{
    ds.Open();
    EXPECT_EQ(window.windowTitle(), "试验报告");
    EXPECT_EQ(window.size(), QSize(615, 749));
    EXPECT_EQ(window.minimumSize(), QSize(615, 749));  // fixed: not resizable
    EXPECT_EQ(window.maximumSize(), QSize(615, 749));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window.windowType(), Qt::Tool);  // utility window: no task-bar entry
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window.font().family(), "MS Sans Serif");
    EXPECT_EQ(window.font().pointSize(), 8);
    // font() returns what was requested, even on a machine without that family. QFontInfo tells
    // what was matched for drawing, so the size is checked here with half a point of tolerance for
    // rounding to pixels.
    const QFontInfo drawn(window.DBGrid1()->font());
    SCOPED_TRACE("drawn with " + drawn.family().toStdString());
    EXPECT_NEAR(drawn.pointSizeF(), 8.0, 0.5);

    EXPECT_EQ(window.DBGrid1()->objectName(), "DBGrid1");
    EXPECT_EQ(window.DBGrid1()->parentWidget(), &window);
    EXPECT_EQ(window.DBGrid1()->geometry(), QRect(8, 8, 601, 721));
    EXPECT_EQ(window.DBNavigator1()->objectName(), "DBNavigator1");
    // The parts stack up to the window's height: the grid ends at 8 + 721 = 729, the navigator
    // starts at 731 and ends at 731 + 18 = 749.
    EXPECT_EQ(window.DBNavigator1()->geometry(), QRect(8, 731, 600, 18));

    // Qt may hold back resize and layout work for a hidden widget, so the button geometry is read
    // only after the window is shown and the events have run.
    window.ShowWindow();
    ProcessEvents();
    const char* names[] = {"First", "Prior", "Next", "Last"};
    const auto buttons = window.DBNavigator1()->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 4);
    // findChildren lists the buttons in child order, so this also fixes their order from left to
    // right. Four buttons of 150 fill the navigator's width of 600.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(buttons[i]->objectName(), names[i]);
        EXPECT_TRUE(buttons[i]->toolTip().isEmpty());  // no hints
        EXPECT_EQ(buttons[i]->geometry(), QRect(150 * i, 0, 150, 18));
    }
}

TEST_F(ResultsWindowTest, CentredTheFirstTimeThenWhereItWasLeft)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_FALSE(window.isVisible());  // created hidden
    window.ShowWindow();
    ProcessEvents();
    ASSERT_TRUE(window.isVisible());
    // Centred, and never above the top of a screen too small for it.
    EXPECT_EQ(window.x(), std::max(area.left(), area.left() + (area.width() - 615) / 2));
    // With an available height of 720 the centred offset would be (720 - 749) / 2 = -14, and the
    // maximum puts the window at the top of the area instead.
    EXPECT_EQ(window.y(), std::max(area.top(), area.top() + (area.height() - 749) / 2));

    // An offset that centring would not normally give, so a second ShowWindow that centred again
    // would fail the last check.
    window.move(area.left() + 13, area.top() + 17);
    window.HideWindow();
    ProcessEvents();
    EXPECT_FALSE(window.isVisible());
    window.ShowWindow();
    ProcessEvents();
    EXPECT_EQ(window.pos(), QPoint(area.left() + 13, area.top() + 17));
}

TEST_F(ResultsWindowTest, ColumnsKeepFieldsAndWidthsWhileTheTitlesFollowTheParameters)
{
    ds.Open();
    auto* header = window.DBGrid1()->horizontalHeader();
    const int standard = header->defaultSectionSize();
    EXPECT_EQ(standard, ResultsWindow::DefaultColumnWidth);
    // The three reading columns keep the header's default width; the component, drift and verdict
    // columns have widths of their own.
    const int widths[] = {47, standard, standard, standard, 120, 120, 80};
    const char* fields[] = {"h", "a", "b", "c", "cz1", "cz2", "jy"};
    const char* initial[] = {"元器件",          "常温(mv)",        "低温(mv)", "高温(mv)",
                             "低温差值(0.8mv)", "高温差值(0.8mv)", "检验"};
    ASSERT_EQ(window.DBGrid1()->model()->columnCount(), 7);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Title(i), QString::fromUtf8(initial[i]));
        EXPECT_EQ(Width(i), widths[i]);
        EXPECT_EQ(GridColumns[i].field, std::string(fields[i]));
        EXPECT_EQ(header->defaultAlignment(), Qt::AlignCenter);
    }
    // Each column shows its own field: component 1 with distinct readings.
    Store({{1, "100", "110", "95"}});
    // The dataset was already open when the row was stored, so the rows are read again before the
    // cells are compared.
    ds.Reopen();
    // The drifts are taken against the room reading: 110 - 100 = 10.0 for low and 95 - 100 = -5.0
    // for high. The verdict is a pass although the title still says 0.8mv, so the initial title is
    // not the limit being applied.
    const char* cells[] = {"1", "100", "110", "95", "10.0", "-5.0", "合格"};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const QModelIndex index = window.DBGrid1()->model()->index(0, i);
        EXPECT_EQ(index.data().toString(), QString::fromUtf8(cells[i]));
        EXPECT_EQ(index.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    }

    struct Case {
        WorkingParameters p;
        const char* titles[5];
    };
    // The fields are room, low and high temperature, highest component and drift limit. Numbers
    // appear in the titles without trailing zeros (8, 125.5, 0.05), and the component count
    // appears in none of them.
    const Case cases[] = {
        {{25, -45, 85, 768, 11.2}, {"25℃(mv)", "-45℃(mv)", "85℃(mv)", "低温差值(11.2mv)", "高温差值(11.2mv)"}},
        {{20, -40, 125.5, 500, 8}, {"20℃(mv)", "-40℃(mv)", "125.5℃(mv)", "低温差值(8mv)", "高温差值(8mv)"}},
        {{0, 0, 0, 0, 0.05}, {"0℃(mv)", "0℃(mv)", "0℃(mv)", "低温差值(0.05mv)", "高温差值(0.05mv)"}},
    };
    // A width the user dragged stays; only the titles change.
    window.DBGrid1()->setColumnWidth(2, 90);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.titles[3]);
        form.RetitleGrid(c.p);
        EXPECT_EQ(Title(0), "元器件");
        // titles[] holds columns 1 to 5 only, hence the index shifted by one. Columns 0 and 6 have
        // fixed titles and are checked apart.
        for (int i = 1; i <= 5; ++i)
            EXPECT_EQ(Title(i), QString::fromUtf8(c.titles[i - 1])) << i;
        EXPECT_EQ(Title(6), "检验");
        const int now[] = {47, standard, 90, standard, 120, 120, 80};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(Width(i), now[i]) << i;
    }
    // Unlike retitling, SetColumnWidth does change a width, here to a narrower one and back.
    window.SetColumnWidth(4, 60);
    EXPECT_EQ(Width(4), 60);
    window.SetColumnWidth(4, 120);
    EXPECT_EQ(Width(4), 120);
}

TEST_F(ResultsWindowTest, EveryCellOfAFailingRowAndOnlyOfOneIsPureRed)
{
    // The limit is 11.2 and is compared with the rounded drift: 111.24 - 100 = 11.24 becomes 11.2
    // and passes, while 88.7 - 100 = -11.3 fails. Components 4 and 6 have zero drift and fail on
    // the size of the readings alone. Component 8 stays just inside that bound and fails on its
    // high drift, -7999.9 - 7999.9 = -15999.8.
    Store({
        {1, "100", "110", "95"},         // passes
        {2, "100", "111.24", "100"},     // drift 11.2 after rounding: passes
        {3, "100", "120", "100"},        // low-temperature drift 20
        {4, "8000", "8000", "8000"},     // implausible, no drift
        {5, "100", "NULL", "100"},       // incomplete: no verdict
        {6, "-8000", "-8000", "-8000"},  // implausible
        {7, "100", "100", "88.7"},       // high-temperature drift -11.3
        {8, "7999.9", "7999.9", "-7999.9"},
    });
    ds.Open();
    window.ShowWindow();
    // The ninth entry is component 9, for which nothing was stored, so it has no verdict, like the
    // incomplete component 5.
    const char* verdicts[] = {"合格", "合格", "不合格", "不合格", "", "不合格", "不合格", "不合格", ""};
    auto* model = window.DBGrid1()->model();
    for (int row = 0; row < 9; ++row) {
        SCOPED_TRACE(row + 1);
        ASSERT_EQ(model->index(row, 6).data().toString(), QString::fromUtf8(verdicts[row]));
        const bool failing = std::string(verdicts[row]) == "不合格";
        for (int column = 0; column < 7; ++column) {
            // A row that does not fail must give no brush at all, not a black one, so that the
            // view's own palette decides its colour.
            const QVariant brush = model->index(row, column).data(Qt::ForegroundRole);
            if (failing)
                EXPECT_EQ(brush.value<QBrush>().color(), QColor(255, 0, 0)) << column;
            else
                EXPECT_FALSE(brush.isValid()) << column;
        }
    }

    // As drawn, with the selected row once on a failing and once on a
    // passing component: the selection does not take the red away.
    for (int selected : {2, 0}) {
        SCOPED_TRACE("selected row " + std::to_string(selected + 1));
        ds.MoveTo(selected);
        ProcessEvents();
        ASSERT_TRUE(window.DBGrid1()->selectionModel()->isRowSelected(selected, {}));
        // The model's brush does not settle the colour of a selected row: a stock Qt delegate
        // draws selected text in the palette's highlighted-text colour. The pixels are therefore
        // checked too, with row index 2 (component 3, failing) and then 0 (component 1, passing)
        // selected.
        const QImage image = window.DBGrid1()->viewport()->grab().toImage();
        for (int row = 0; row < 9; ++row) {
            const bool failing = std::string(verdicts[row]) == "不合格";
            for (int column = 0; column < 7; ++column) {
                const int red = RedPixels(image, row, column);
                if (failing)
                    EXPECT_GT(red, 0) << "row " << row + 1 << " column " << column;
                else
                    EXPECT_EQ(red, 0) << "row " << row + 1 << " column " << column;
            }
        }
    }
}

// Dataset, grid and navigator must agree after each move, whether it came from a button, from code
// or from a mouse click. The lambda expectAt checks the three together, with rows counted from 0.
TEST_F(ResultsWindowTest, NavigatorMovesTheCursorAndTheGridFollowsIt)
{
    ds.Open();
    window.ShowWindow();
    auto* grid = window.DBGrid1();
    auto* nav = window.DBNavigator1();
    // RecNo counts from 0, so the last row is one less than the record count.
    const int last = ds.RecordCount() - 1;
    ASSERT_EQ(last, Components - 1);
    auto expectAt = [&](int row) {
        // Events run first, so that whatever the grid puts off to the event loop has happened
        // before it is compared.
        ProcessEvents();
        EXPECT_EQ(ds.RecNo(), row);
        EXPECT_EQ(grid->currentIndex().row(), row);
        EXPECT_TRUE(grid->selectionModel()->isRowSelected(row, {}));  // the whole row
        // Seven selected cells, one per column, mean that the row is selected whole and that no
        // earlier row is still selected with it.
        EXPECT_EQ(grid->selectionModel()->selectedIndexes().size(), 7);
        // The indicator is header text, so it must be empty except on the current row. First,
        // current and last row stand as samples; at either end two of them coincide, which does no
        // harm.
        for (int r : {0, row, last})
            EXPECT_EQ(grid->model()->headerData(r, Qt::Vertical).toString().isEmpty(), r != row) << "indicator " << r;
        // On row 0 First and Prior are disabled, on the last row Next and Last. Anywhere between,
        // the four are enabled.
        const bool up = row > 0, down = row < last;
        EXPECT_EQ(nav->ButtonAt(DBNavigator::First)->isEnabled(), up);
        EXPECT_EQ(nav->ButtonAt(DBNavigator::Prior)->isEnabled(), up);
        EXPECT_EQ(nav->ButtonAt(DBNavigator::Next)->isEnabled(), down);
        EXPECT_EQ(nav->ButtonAt(DBNavigator::Last)->isEnabled(), down);
    };
    expectAt(0);

    struct Step {
        DBNavigator::Button button;
        int row;
    };
    // The steps depend on one another: each expected row follows from where the previous click
    // left the cursor, starting at 0.
    for (const Step& s : {Step{DBNavigator::Next, 1}, Step{DBNavigator::Next, 2}, Step{DBNavigator::Last, last},
                          Step{DBNavigator::Prior, last - 1}, Step{DBNavigator::First, 0}}) {
        SCOPED_TRACE(nav->ButtonAt(s.button)->objectName().toStdString());
        nav->ButtonAt(s.button)->click();
        expectAt(s.row);
    }

    // The cursor moved by others (a batch, a locate): the grid follows.
    ASSERT_TRUE(ds.Locate("h", 25));
    // Component 25 sits at index 24, because the components start at 1 and the rows at 0.
    expectAt(24);
    ds.Reopen();  // a reopen puts it on the first row
    expectAt(0);

    // A click on a row moves the cursor there.
    const QRect cell = grid->visualRect(grid->model()->index(5, 3));
    // Item views take mouse input on their viewport, so the events go there and use viewport
    // coordinates, which is what visualRect returns.
    QMouseEvent press(QEvent::MouseButtonPress, cell.center(), grid->viewport()->mapToGlobal(cell.center()),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &press);
    // The buttons argument is the state after the event, hence NoButton on a release.
    QMouseEvent release(QEvent::MouseButtonRelease, cell.center(), grid->viewport()->mapToGlobal(cell.center()),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &release);
    expectAt(5);

    // A closed dataset: an empty grid and nothing to move.
    ds.Close();
    ProcessEvents();
    EXPECT_EQ(grid->model()->rowCount(), 0);
    for (auto b : {DBNavigator::First, DBNavigator::Prior, DBNavigator::Next, DBNavigator::Last})
        EXPECT_FALSE(nav->ButtonAt(b)->isEnabled());
}

// Tries the usual ways into an item view's editor: a direct edit() call, F2, typing a character
// and a double click.
TEST_F(ResultsWindowTest, CellsCannotBeEdited)
{
    Store({{3, "1", "2", "3"}});
    ds.Open();
    window.ShowWindow();
    auto* grid = window.DBGrid1();
    const QModelIndex index = grid->model()->index(2, 1);
    EXPECT_FALSE(grid->model()->flags(index).testFlag(Qt::ItemIsEditable));
    // F2 and typed characters act on the current cell, so it has to be set before the keys are
    // sent.
    grid->setCurrentIndex(index);
    grid->edit(index);
    Press(Qt::NoModifier, Qt::Key_F2);
    Press(Qt::NoModifier, Qt::Key_5);
    const QRect cell = grid->visualRect(index);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, cell.center(), grid->viewport()->mapToGlobal(cell.center()),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &dbl);
    ProcessEvents();
    // Qt's default editor for text is a QLineEdit created below the view. The search is recursive,
    // so it would find one inside the viewport as well.
    EXPECT_TRUE(grid->findChildren<QLineEdit*>().isEmpty());
    EXPECT_EQ(index.data().toString(), "1");
    EXPECT_EQ(grid->model()->rowCount(), Components);  // and nothing inserted
}

// Sends the key combinations to the grid, answers the question if one appears, and compares the
// file, the dataset and the grid afterwards.
TEST_F(ResultsWindowTest, CtrlDeleteAsksAndDeletesTheCurrentRowOnlyOnOk)
{
    Store({{3, "100", "120", "100"}, {4, "100", "100", "100"}});
    ds.Open();
    window.ShowWindow();
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        QMessageBox::StandardButton answer;
        bool asks;
        bool deletes;
    };
    // The case that deletes must stay last, because the others need component 3 to be there still.
    const Case cases[] = {
        {"Delete alone", Qt::NoModifier, QMessageBox::Ok, false, false},
        {"Shift+Delete", Qt::ShiftModifier, QMessageBox::Ok, false, false},
        {"Ctrl+Delete, Cancel", Qt::ControlModifier, QMessageBox::Cancel, true, false},
        {"Ctrl+Delete, OK", Qt::ControlModifier, QMessageBox::Ok, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ds.Reopen();
        ds.MoveTo(RowOf(3));
        ProcessEvents();
        const int before = ds.RecordCount();
        // The answerer has to exist before the key is sent, since Press does not return while the
        // question is open.
        MessageBoxAnswerer answerer(c.answer);
        Press(c.modifiers);
        ProcessEvents();
        EXPECT_EQ(answerer.shown, c.asks);
        if (c.asks) {
            EXPECT_EQ(answerer.text, "Delete record?");
            EXPECT_EQ(answerer.title, "Confirm");
            EXPECT_EQ(answerer.buttons, QMessageBox::Ok | QMessageBox::Cancel);
        }
        // The file is read as well as the dataset, so a row that vanished only from the display
        // would not pass. Component 4 is the neighbour that must survive.
        EXPECT_EQ(RowsInFile(3), c.deletes ? 0 : 1);
        EXPECT_EQ(RowsInFile(4), 1);
        EXPECT_EQ(ds.RecordCount(), before - (c.deletes ? 1 : 0));
        EXPECT_EQ(window.DBGrid1()->model()->rowCount(), ds.RecordCount());
        // The cursor stays on the same place, now the next component, and
        // the colours follow the rows that are left.
        EXPECT_EQ(ds.FieldText("h"), c.deletes ? "4" : "3");
        EXPECT_EQ(window.DBGrid1()->currentIndex().row(), ds.RecNo());
        // Component 3 has a drift of 20 and is red; component 4 passes and has no brush. After the
        // deletion component 4 takes over the row, so the brush must be gone there.
        EXPECT_EQ(window.DBGrid1()->model()->index(ds.RecNo(), 0).data(Qt::ForegroundRole).isValid(), !c.deletes);
    }
    EXPECT_EQ(RowsInFile(3), 0);
    EXPECT_EQ(control.terminations, 0);
}

// The question runs the message loop, and the poll with it: a command that
// arrives before the answer must not change which row goes.
TEST_F(ResultsWindowTest, ACommandWhileTheDeleteQuestionIsOpenDoesNotChangeWhatIsDeleted)
{
    // A second, blank database, which the last case uses to replace the one in use.
    const auto blank = folder.Path() / "DDatak.mdb";
    MakeBlankDatabase(blank, Password, Components);
    Store({{3, "100", "120", "100"}, {5, "100", "120", "100"}, {7, "100", "120", "100"}});
    ds.Open();
    window.ShowWindow();
    struct Case {
        const char* name;
        int asked;
        std::function<void()> meanwhile;
        bool deleted;
    };
    // Each case asks about a component of its own, since the first two really are deleted.
    // Deleting at the cursor would hit the wrong row: the locate moves it to component 4, and the
    // reopen puts it on component 1.
    const Case cases[] = {
        {"a batch moves the cursor", 3, [this] { ASSERT_TRUE(ds.Locate("h", 4)); }, true},
        {"the rows are read again", 5, [this] { ds.Reopen(); }, true},
        {"a reset replaces the database", 7, [&] { ResetDatabase(ds, connections, File(), blank, 11.2, log); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ds.MoveTo(RowOf(c.asked));
        ProcessEvents();
        const int before = ds.RecordCount();
        // The callback runs while the question is open, and the OK comes after it, so the answer
        // meets a dataset that has already changed.
        MessageBoxAnswerer answerer(QMessageBox::Ok, c.meanwhile);
        Press(Qt::ControlModifier);
        ProcessEvents();
        ASSERT_TRUE(answerer.shown);
        EXPECT_EQ(RowsInFile(c.asked), c.deleted ? 0 : 1);
        // The next component and the first one are where a misplaced delete would land, so both
        // must still be in the file.
        EXPECT_EQ(RowsInFile(c.asked + 1), 1);
        EXPECT_EQ(RowsInFile(1), 1);
        // The reset brings components 3 and 5 back, so its count is the full number again and not
        // the one taken before the question.
        EXPECT_EQ(ds.RecordCount(), c.deleted ? before - 1 : Components);
        EXPECT_EQ(window.DBGrid1()->model()->rowCount(), ds.RecordCount());
    }
    // The new database has a component 7 too, but it is not the row the user was asked about, so
    // it is kept and the refusal is logged.
    EXPECT_TRUE(log.Contains("grid delete", "component 7 is no longer among the rows shown when asked"));
}

// Counts the model's signals to tell a full reset, which makes a view drop its selection and
// current row, from a change to single rows.
TEST_F(ResultsWindowTest, AReopenResetsTheShownGridAtMostOnceAndAPostResetsNothing)
{
    Store({{3, "100", "120", "100"}});
    ds.Open();
    window.ShowWindow();
    ProcessEvents();
    auto* grid = window.DBGrid1();
    int resets = 0;
    std::vector<int> changedRows;
    QObject::connect(grid->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(grid->model(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         // The range is spread into single rows, so a signal covering the whole
                         // table, or the same row reported twice, would fail the exact comparison
                         // below.
                         for (int r = from.row(); r <= to.row(); ++r)
                             changedRows.push_back(r);
                     });

    ds.Reopen();
    ProcessEvents();
    EXPECT_LE(resets, 1);
    // A reopen may cause one reset or none, so later checks are made relative to this count.
    const int afterReopen = resets;
    EXPECT_EQ(grid->verticalHeader()->count(), Components);
    EXPECT_EQ(grid->currentIndex().row(), 0);

    // A post: that row, and only it, shows its value at once; the cursor
    // and the selection stay, and nothing is reset.
    ds.MoveTo(RowOf(3));
    ProcessEvents();
    ds.Edit();
    ds.SetFieldText("a", "105");
    // Cleared after the edit and the new field text, so that what is collected comes from the post
    // alone.
    changedRows.clear();
    ds.Post();
    ProcessEvents();
    EXPECT_EQ(resets, afterReopen);
    EXPECT_EQ(changedRows, std::vector<int>{RowOf(3)});
    EXPECT_EQ(grid->model()->index(RowOf(3), 1).data().toString(), "105");
    EXPECT_EQ(grid->currentIndex().row(), RowOf(3));
    EXPECT_TRUE(grid->selectionModel()->isRowSelected(RowOf(3), {}));

    // A close that no open follows empties the grid.
    ds.Close();
    // The row count must be 0 at once, before events run, while the reset is counted only after
    // the loop has had its turn. One more than before means that a lone close is announced exactly
    // once.
    EXPECT_EQ(grid->model()->rowCount(), 0);
    ProcessEvents();
    EXPECT_EQ(resets, afterReopen + 1);
    // The header's count is the view's own idea of the rows, so this shows that the view took in
    // the reset, not just that the model is empty.
    EXPECT_EQ(grid->verticalHeader()->count(), 0);
}
