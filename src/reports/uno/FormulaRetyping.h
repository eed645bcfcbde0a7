#pragma once
#include <com/sun/star/sheet/XSpreadsheet.hpp>

namespace driftsort {

// The office stores a formula's result in an .xls by the type it found for
// it when the formula was entered and first calculated; formulas it read
// from an .xls have no such type, and their text results would be stored as
// 0. Entering again the formulas whose results are texts, once the sheet is
// calculated with its new data, lets the next recalculation type them as
// texts; formulas with numbers are stored right as they are, and most
// formulas of the template give numbers. Throws uno::Exception; the sheet
// must be unprotected.
void RetypeFormulas(const css::uno::Reference<css::sheet::XSpreadsheet>& sheet);

}  // namespace driftsort
