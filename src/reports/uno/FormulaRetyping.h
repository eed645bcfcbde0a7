#pragma once
#include <com/sun/star/sheet/XSpreadsheet.hpp>

#include <utility>
#include <vector>

namespace driftsort {

// Rows of a sheet, first and last counted from 0.
using RowSpan = std::pair<sal_Int32, sal_Int32>;

// The office stores a formula's result in an .xls by the type it found for
// it when the formula was entered and first calculated; formulas it read
// from an .xls have no such type, and their text results would be stored as
// 0. Entering again the formulas whose results are texts, once the sheet is
// calculated with its new data, lets the next recalculation type them as
// texts; formulas with numbers are stored right as they are, and most
// formulas of the template give numbers.
//
// A column of like formulas is not entered cell by cell (the office regroups
// the column at each cell, a cost that grows with the square of its length):
// its first rows are entered again from the formulas' tokens and filled down
// in one call (copied down in blocks that double where rows are hidden), each
// copy typed by its own result at the next calculation. A block
// whose formulas differ from row to row, or whose cells differ in format,
// is entered again as text. Returns the rows entered again; the sheet must be
// unprotected and automatic calculation off. Throws uno::Exception.
std::vector<RowSpan> RetypeFormulas(const css::uno::Reference<css::sheet::XSpreadsheet>& sheet);

}  // namespace driftsort
