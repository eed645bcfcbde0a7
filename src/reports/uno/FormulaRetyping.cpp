#include "reports/uno/FormulaRetyping.h"

#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/XCellRangeFormula.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>

using namespace css;
using css::uno::Reference;

namespace driftsort {

void RetypeFormulas(const Reference<sheet::XSpreadsheet>& sheet)
{
    Reference<sheet::XCellRangesQuery> query(sheet, uno::UNO_QUERY_THROW);
    // Formula cells only: entering a constant's text again could turn a text into a number.
    Reference<container::XIndexAccess> ranges(query->queryContentCells(sheet::CellFlags::FORMULA),
                                              uno::UNO_QUERY_THROW);
    for (sal_Int32 i = 0; i < ranges->getCount(); ++i) {
        Reference<sheet::XCellRangeFormula> range(ranges->getByIndex(i), uno::UNO_QUERY_THROW);
        range->setFormulaArray(range->getFormulaArray());
    }
}

}  // namespace driftsort
