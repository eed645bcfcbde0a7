#include "store/DatasetCursor.h"

#include <algorithm>
#include <cstdint>

namespace driftsort {

bool DatasetCursor::Move(int to, bool bof, bool eof)
{
    bof_ = bof;
    eof_ = eof;
    if (to == row_) return false;
    row_ = to;
    return true;
}

void DatasetCursor::Opened(int count)
{
    row_ = count > 0 ? 0 : -1;
    bof_ = true;
    eof_ = count <= 0;
}

void DatasetCursor::Closed()
{
    row_ = -1;
    bof_ = eof_ = true;
}

bool DatasetCursor::First(int count) { return Move(count > 0 ? 0 : -1, true, count <= 0); }

bool DatasetCursor::Last(int count) { return Move(count - 1, count <= 0, true); }

bool DatasetCursor::MoveBy(int count, int distance)
{
    if (count <= 0) return Move(-1, true, true);
    const std::int64_t target = std::int64_t{row_} + distance;
    if (target >= count) return Move(count - 1, false, true);
    if (target < 0) return Move(0, true, false);
    if (distance == 0) return false;
    return Move(int(target), false, false);
}

bool DatasetCursor::MoveTo(int row) { return Move(row, false, false); }

void DatasetCursor::RowRemoved(int count)
{
    row_ = std::min(row_, count - 1);
    bof_ = eof_ = count <= 0;
}

}  // namespace driftsort
