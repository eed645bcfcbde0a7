#pragma once
#include <com/sun/star/sheet/XSpreadsheet.hpp>

namespace driftsort {

// The office stores a formula's result in an .xls by the type it found for
// it when the formula was entered and first calculated; formulas it read
// from an .xls have no such type, and their text results would be stored as
// 0. Entering a sheet's formulas again, once its data is in place, lets the
// next recalculation type each result by its value. Throws uno::Exception;
// the sheet must be unprotected.
void RetypeFormulas(const css::uno::Reference<css::sheet::XSpreadsheet>& sheet);

}  // namespace driftsort
