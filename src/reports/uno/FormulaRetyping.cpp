#include "reports/uno/FormulaRetyping.h"

#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/sheet/FormulaResult.hpp>
#include <com/sun/star/sheet/XCellRangeFormula.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>

using namespace css;
using css::uno::Reference;

namespace driftsort {

void RetypeFormulas(const Reference<sheet::XSpreadsheet>& sheet)
{
    Reference<sheet::XCellRangesQuery> query(sheet, uno::UNO_QUERY_THROW);
    // Formula cells only: entering a constant's text again could turn a text into a number.
    Reference<container::XIndexAccess> ranges(query->queryFormulaCells(sheet::FormulaResult::STRING),
                                              uno::UNO_QUERY_THROW);
    for (sal_Int32 i = 0; i < ranges->getCount(); ++i) {
        Reference<sheet::XCellRangeFormula> range(ranges->getByIndex(i), uno::UNO_QUERY_THROW);
        const auto formulas = range->getFormulaArray();
        bool arrays = false;
        for (const auto& row : formulas)
            for (const auto& formula : row)
                arrays = arrays || formula.startsWith("{");
        if (!arrays) {
            range->setFormulaArray(formulas);
            continue;
        }
        // An array formula's cells read back as "{=...}", text once entered
        // again: those stay as they are, the others are entered one by one.
        Reference<table::XCellRange> cells(range, uno::UNO_QUERY_THROW);
        for (sal_Int32 r = 0; r < formulas.getLength(); ++r)
            for (sal_Int32 c = 0; c < formulas[r].getLength(); ++c)
                if (!formulas[r][c].startsWith("{")) cells->getCellByPosition(c, r)->setFormula(formulas[r][c]);
    }
}

}  // namespace driftsort
