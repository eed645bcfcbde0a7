// What only the Qt window has: its objects' names, the model behind the
// grid and the resets it sends the view.
#include <QHeaderView>
#include <QToolButton>

#include <vector>

#include "QtWindowDriver.h"
#include "WindowContract.h"
#include "ui/qt/DBNavigator.h"

using namespace driftsort;
using namespace driftsort::test;

namespace {

class QtResultsWindowTest : public WindowContract {
protected:
    ResultsWindow& qt = QtWindowOf(*window);
};

}  // namespace

TEST_F(QtResultsWindowTest, PartsAndMenuEntriesHaveTheirNamesAndNoHints)
{
    dataset.Open();
    EXPECT_EQ(qt.windowType(), Qt::Tool);  // utility window: no task-bar entry
    EXPECT_EQ(qt.DBGrid1()->objectName(), "DBGrid1");
    EXPECT_EQ(qt.DBNavigator1()->objectName(), "DBNavigator1");
    view.ShowWindow();
    window->Settle();
    const char* names[] = {"First", "Prior", "Next", "Last"};
    const auto buttons = qt.DBNavigator1()->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(buttons[i]->objectName(), names[i]);
        EXPECT_EQ(buttons[i], qt.DBNavigator1()->ButtonAt(static_cast<DBNavigator::Button>(i)));
        EXPECT_TRUE(buttons[i]->toolTip().isEmpty());  // no hints
    }

    const auto actions = qt.pm1()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(qt.pm1()->objectName(), "pm1");
    EXPECT_EQ(actions[0], qt.Show1());
    EXPECT_EQ(actions[0]->text().count(' '), 8);
    EXPECT_EQ(actions[1], qt.N1());
}

TEST_F(QtResultsWindowTest, AReopenResetsTheShownGridAtMostOnceAndAPostResetsNothing)
{
    Store({{3, 100, 120, 100}});
    dataset.Open();
    view.ShowWindow();
    window->Settle();
    auto* grid = qt.DBGrid1();
    int resets = 0;
    std::vector<int> changedRows;
    QObject::connect(grid->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(grid->model(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         for (int r = from.row(); r <= to.row(); ++r)
                             changedRows.push_back(r);
                     });

    dataset.Reopen();
    window->Settle();
    EXPECT_LE(resets, 1);
    const int afterReopen = resets;
    EXPECT_EQ(grid->verticalHeader()->count(), Components);
    EXPECT_EQ(grid->currentIndex().row(), 0);

    // A post: that row, and only it, shows its value at once; the cursor
    // and the selection stay, and nothing is reset.
    dataset.MoveTo(RowOf(3));
    window->Settle();
    dataset.Edit();
    dataset.SetFieldText("a", "105");
    changedRows.clear();
    dataset.Post();
    window->Settle();
    EXPECT_EQ(resets, afterReopen);
    EXPECT_EQ(changedRows, std::vector<int>{RowOf(3)});
    EXPECT_EQ(grid->model()->index(RowOf(3), 1).data().toString(), "105");
    EXPECT_EQ(grid->currentIndex().row(), RowOf(3));
    EXPECT_TRUE(grid->selectionModel()->isRowSelected(RowOf(3), {}));

    // A close that no open follows empties the grid.
    dataset.Close();
    EXPECT_EQ(grid->model()->rowCount(), 0);
    window->Settle();
    EXPECT_EQ(resets, afterReopen + 1);
    EXPECT_EQ(grid->verticalHeader()->count(), 0);
}
