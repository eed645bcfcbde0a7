#pragma once

namespace driftsort {

// The current row of a static cursor and its begin and end marks, over rows
// 0 … count-1. Each move says whether the current row changed, so that the
// views are told only then; the marks are set by every move.
class DatasetCursor {
public:
    // Just opened: on the first row (none when empty), at the beginning.
    void Opened(int count);
    // Closed: no row, at both ends.
    void Closed();
    bool First(int count);
    bool Last(int count);
    // Clamped to the rows; a move past an end stops on the last (or first)
    // row and sets that end's mark.
    bool MoveBy(int count, int distance);
    // To a row known to exist, off both ends.
    bool MoveTo(int row);
    // The current row was removed and count rows remain: the cursor stays
    // at its place (the row after the removed one), or on the new last row.
    void RowRemoved(int count);

    int Row() const { return row_; }  // -1 when there is none
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }

private:
    bool Move(int to, bool bof, bool eof);

    int row_ = -1;
    bool bof_ = true;
    bool eof_ = true;
};

}  // namespace driftsort
