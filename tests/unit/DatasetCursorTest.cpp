// The static cursor's moves over a number of rows: where it ends, its marks,
// and whether the views are told of a move.
#include "store/DatasetCursor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace driftsort {
namespace {

// Row counts from 0 and is -1 when there is no current row. The flag moved says whether the row
// changed, not whether a mark did.
struct Expect {
    int row;
    bool bof, eof, moved;
};

// The cursor does not store whether it moved, so the caller passes the result of the move. After
// calls such as Opened or RowRemoved false is passed on both sides and only the row and the marks
// are tested.
void Check(const DatasetCursor& c, bool moved, const Expect& e)
{
    EXPECT_EQ(c.Row(), e.row);
    EXPECT_EQ(c.Bof(), e.bof);
    EXPECT_EQ(c.Eof(), e.eof);
    EXPECT_EQ(moved, e.moved);
}

TEST(DatasetCursorTest, MovesOverFiveRows)
{
    struct Case {
        const char* what;
        int from;  // the row the cursor is put on first (MoveTo), -1 to stay where Opened put it
        std::function<bool(DatasetCursor&)> move;
        Expect expect;
    };
    // Five rows are numbered 0 to 4, and a distance past either end stops there and sets that
    // end's mark. From row 2, adding 2147483647 would overflow an int, so the distance has to be
    // limited before it is added. Going one on from row 4 sets the end mark but reports no move.
    const std::vector<Case> cases = {
        {"next from the first", -1, [](DatasetCursor& c) { return c.MoveBy(5, 1); }, {1, false, false, true}},
        {"by zero keeps the marks of the open",
         -1,
         [](DatasetCursor& c) { return c.MoveBy(5, 0); },
         {0, true, false, false}},
        {"prior from the first stays and marks the beginning",
         2,
         [](DatasetCursor& c) { return c.MoveBy(5, -3); },
         {0, true, false, true}},
        {"past the end stops on the last row",
         3,
         [](DatasetCursor& c) { return c.MoveBy(5, 10); },
         {4, false, true, true}},
        {"next on the last row only marks the end",
         4,
         [](DatasetCursor& c) { return c.MoveBy(5, 1); },
         {4, false, true, false}},
        {"a huge distance does not overflow",
         2,
         [](DatasetCursor& c) { return c.MoveBy(5, 2147483647); },
         {4, false, true, true}},
        {"a huge negative distance",
         2,
         [](DatasetCursor& c) { return c.MoveBy(5, -2147483647 - 1); },
         {0, true, false, true}},
        {"first", 3, [](DatasetCursor& c) { return c.First(5); }, {0, true, false, true}},
        {"first on the first row is no move", -1, [](DatasetCursor& c) { return c.First(5); }, {0, true, false, false}},
        {"last", 1, [](DatasetCursor& c) { return c.Last(5); }, {4, false, true, true}},
        {"to a row clears both marks", -1, [](DatasetCursor& c) { return c.MoveTo(2); }, {2, false, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DatasetCursor cursor;
        cursor.Opened(5);
        // MoveTo clears both marks, so those found later come from the move under test. With -1
        // the beginning mark set by Opened is still there, which the case of a move by zero relies
        // on.
        if (c.from >= 0) cursor.MoveTo(c.from);
        const bool moved = c.move(cursor);
        Check(cursor, moved, c.expect);
    }
}

TEST(DatasetCursorTest, WithoutRowsThereIsNoCurrentRow)
{
    DatasetCursor cursor;
    cursor.Opened(0);
    Check(cursor, false, {-1, true, true, false});
    // The cursor is passed by reference and read inside Check, so its state is the one after the
    // move, whatever order the arguments are evaluated in.
    Check(cursor, cursor.First(0), {-1, true, true, false});
    Check(cursor, cursor.Last(0), {-1, true, true, false});
    Check(cursor, cursor.MoveBy(0, 3), {-1, true, true, false});

    cursor.Opened(3);
    cursor.MoveTo(2);
    // Closing from a row in the middle has to give the same state as opening without rows: no row
    // and both marks.
    cursor.Closed();
    Check(cursor, false, {-1, true, true, false});
}

TEST(DatasetCursorTest, ARemovedRowLeavesTheCursorOnTheRowAfterIt)
{
    DatasetCursor cursor;
    cursor.Opened(5);
    cursor.MoveTo(2);
    cursor.RowRemoved(4);  // the old row 3 is row 2 now
    Check(cursor, false, {2, false, false, false});

    // Last sets the end mark on row 3. The removal moves the cursor to row 2, the last of the
    // three that remain, and the mark is expected to be gone.
    cursor.Last(4);
    cursor.RowRemoved(3);  // the last row went: on the new last row
    Check(cursor, false, {2, false, false, false});

    cursor.MoveTo(0);
    // The argument is the number of rows left. With 0 even row 0 is no longer valid, and the
    // cursor falls back to -1.
    cursor.RowRemoved(0);  // none left
    Check(cursor, false, {-1, true, true, false});
}

}  // namespace
}  // namespace driftsort
