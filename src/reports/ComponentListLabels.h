#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/Value.h"

namespace driftsort {

// Component numbers 1 … 768 are six boards of 128 positions, whatever
// MaxComponent is.
inline constexpr int BoardCount = 6;
inline constexpr int PositionsPerBoard = 128;
inline constexpr int LabelsPerPage = 42;
inline constexpr int LabelLength = 10;

struct BoardPosition {
    int board;     // 1 … 6
    int position;  // 1 … 128
    bool operator==(const BoardPosition&) const = default;
};

// Empty, fractional and out-of-range numbers have no place on a board.
std::optional<BoardPosition> BoardPositionOf(const Value& h);

enum class ListKind { Fail, Pass };

// "不合格" selects the fail list, "合格" the pass list; any other text neither.
std::optional<ListKind> ListKindOf(std::string_view verdict);
const char* ListSuffix(ListKind kind);  // " Fail" or " Pass"

// "1-005 Fail": board, "-", the position in three digits, the suffix.
std::string ComponentLabel(BoardPosition place, ListKind kind);

// Page p holds the labels of result rows 42p … 42p+41, run together. Rows
// without a place count but give no label, so a page may be empty. Pages
// go on past the 19 a list used to have room for: no label is dropped.
std::vector<std::string> ListPages(const std::vector<Value>& hColumn, ListKind kind);

// The lines of a page text, ten characters each.
std::vector<std::string> PageLines(const std::string& pageText);

}  // namespace driftsort
