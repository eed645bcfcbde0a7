#include "reports/uno/FormulaRetyping.h"

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/sheet/FillDirection.hpp>
#include <com/sun/star/sheet/FormulaResult.hpp>
#include <com/sun/star/sheet/FormulaToken.hpp>
#include <com/sun/star/sheet/XCellFormatRangesSupplier.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeFormula.hpp>
#include <com/sun/star/sheet/XCellRangeMovement.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XCellSeries.hpp>
#include <com/sun/star/sheet/XFormulaTokens.hpp>
#include <com/sun/star/sheet/XSheetAnnotations.hpp>
#include <com/sun/star/sheet/XSheetAnnotationsSupplier.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/table/CellAddress.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>

#include <algorithm>
#include <vector>

using namespace css;
using css::uno::Reference;
using css::uno::Sequence;
using rtl::OUString;

namespace driftsort {

namespace {

using Formulas = Sequence<Sequence<OUString>>;

bool HasArrayFormulas(const Formulas& formulas)
{
    for (const auto& row : formulas)
        for (const auto& formula : row)
            if (formula.startsWith("{")) return true;
    return false;
}

// An array formula's cells read back as "{=...}", text once entered again:
// those stay as they are, the others are entered one by one.
void EnterAroundArrays(const Reference<table::XCellRange>& cells, const Formulas& formulas)
{
    for (sal_Int32 r = 0; r < formulas.getLength(); ++r)
        for (sal_Int32 c = 0; c < formulas[r].getLength(); ++c)
            if (!formulas[r][c].startsWith("{")) cells->getCellByPosition(c, r)->setFormula(formulas[r][c]);
}

// Each column of the block in one format from its first row to its last:
// copies of the first row change no format.
bool FormatsDownColumns(const Reference<table::XCellRange>& block, const table::CellRangeAddress& a)
{
    Reference<container::XIndexAccess> formats(
        Reference<sheet::XCellFormatRangesSupplier>(block, uno::UNO_QUERY_THROW)->getCellFormatRanges(),
        uno::UNO_QUERY_THROW);
    for (sal_Int32 i = 0; i < formats->getCount(); ++i) {
        const auto f =
            Reference<sheet::XCellRangeAddressable>(formats->getByIndex(i), uno::UNO_QUERY_THROW)->getRangeAddress();
        if (f.StartRow != a.StartRow || f.EndRow != a.EndRow) return false;
    }
    return true;
}

// Every row's formulas like the first row's, as the office compares cells
// (tokens, whose references are relative), none of them an array formula.
bool RowsAlike(const Reference<table::XCellRange>& block, const table::CellRangeAddress& a)
{
    const sal_Int32 columns = a.EndColumn - a.StartColumn + 1;
    Reference<sheet::XCellRangeFormula> top(block->getCellRangeByPosition(0, 0, columns - 1, 0), uno::UNO_QUERY_THROW);
    if (HasArrayFormulas(top->getFormulaArray())) return false;
    if (a.StartRow == a.EndRow) return true;
    Reference<sheet::XSheetCellRanges> unlike(
        Reference<sheet::XCellRangesQuery>(block, uno::UNO_QUERY_THROW)
            ->queryColumnDifferences(table::CellAddress(a.Sheet, a.StartColumn, a.StartRow)),
        uno::UNO_QUERY_THROW);
    return !unlike->getRangeAddresses().hasElements();
}

// The office's fill passes over hidden rows and columns, and empties the
// cells it passes over: the block's hidden columns are shown while it lives.
class ShownColumns {
public:
    explicit ShownColumns(const Reference<table::XCellRange>& block)
    {
        Reference<container::XIndexAccess> columns(
            Reference<table::XColumnRowRange>(block, uno::UNO_QUERY_THROW)->getColumns(), uno::UNO_QUERY_THROW);
        for (sal_Int32 c = 0; c < columns->getCount(); ++c) {
            Reference<beans::XPropertySet> column(columns->getByIndex(c), uno::UNO_QUERY_THROW);
            bool visible = true;
            column->getPropertyValue("IsVisible") >>= visible;
            if (visible) continue;
            column->setPropertyValue("IsVisible", uno::Any(true));
            hidden_.push_back(column);
        }
    }
    ~ShownColumns()
    {
        for (const auto& column : hidden_) {
            try {
                column->setPropertyValue("IsVisible", uno::Any(false));
            } catch (const uno::Exception&) {
                // the office has gone, or refuses: the save fails on its own
            }
        }
    }
    ShownColumns(const ShownColumns&) = delete;
    ShownColumns& operator=(const ShownColumns&) = delete;

private:
    std::vector<Reference<beans::XPropertySet>> hidden_;
};

bool AllVisible(const Reference<table::XCellRange>& block, const table::CellRangeAddress& a)
{
    const auto visible =
        Reference<sheet::XSheetCellRanges>(
            Reference<sheet::XCellRangesQuery>(block, uno::UNO_QUERY_THROW)->queryVisibleCells(), uno::UNO_QUERY_THROW)
            ->getRangeAddresses();
    return visible.getLength() == 1 && visible[0].StartColumn == a.StartColumn && visible[0].EndColumn == a.EndColumn &&
           visible[0].StartRow == a.StartRow && visible[0].EndRow == a.EndRow;
}

// The first two rows entered again from their tokens, which keep every
// constant as it is (a formula's text gives numbers to 15 digits), then
// filled down from them in one call: a copy of a cell entered and not yet
// calculated is typed by its own result when it is calculated (from one
// source row the office would make the column one shared formula of no
// type). Where rows are hidden, those rows are copied down in blocks that
// double.
void EnterByCopies(const Reference<sheet::XSpreadsheet>& sheet, const table::CellRangeAddress& a,
                   const Reference<table::XCellRange>& block)
{
    const sal_Int32 columns = a.EndColumn - a.StartColumn + 1, rows = a.EndRow - a.StartRow + 1;
    const sal_Int32 sources = std::min<sal_Int32>(rows, 2);
    for (sal_Int32 r = 0; r < sources; ++r)
        for (sal_Int32 c = 0; c < columns; ++c) {
            Reference<sheet::XFormulaTokens> cell(block->getCellByPosition(c, r), uno::UNO_QUERY_THROW);
            cell->setTokens(cell->getTokens());
        }
    if (rows <= sources) return;
    if (AllVisible(block, a)) {
        Reference<sheet::XCellSeries>(block, uno::UNO_QUERY_THROW)->fillAuto(sheet::FillDirection_TO_BOTTOM, sources);
        return;
    }
    {
        const ShownColumns shown(block);
        if (AllVisible(block, a)) {
            Reference<sheet::XCellSeries>(block, uno::UNO_QUERY_THROW)
                ->fillAuto(sheet::FillDirection_TO_BOTTOM, sources);
            return;
        }
    }
    Reference<sheet::XCellRangeMovement> movement(sheet, uno::UNO_QUERY_THROW);
    for (sal_Int32 done = sources; done < rows;) {
        const sal_Int32 n = std::min(done, rows - done);
        movement->copyRange(
            table::CellAddress(a.Sheet, a.StartColumn, a.StartRow + done),
            table::CellRangeAddress(a.Sheet, a.StartColumn, a.StartRow, a.EndColumn, a.StartRow + n - 1));
        done += n;
    }
}

// Entered again as text, one by one where array formulas are.
void EnterAsText(const Reference<table::XCellRange>& block)
{
    Reference<sheet::XCellRangeFormula> text(block, uno::UNO_QUERY_THROW);
    const Formulas formulas = text->getFormulaArray();
    if (HasArrayFormulas(formulas))
        EnterAroundArrays(block, formulas);
    else
        text->setFormulaArray(formulas);
}

}  // namespace

std::vector<RowSpan> RetypeFormulas(const Reference<sheet::XSpreadsheet>& sheet)
{
    Reference<sheet::XSheetCellRanges> ranges(Reference<sheet::XCellRangesQuery>(sheet, uno::UNO_QUERY_THROW)
                                                  ->queryFormulaCells(sheet::FormulaResult::STRING),
                                              uno::UNO_QUERY_THROW);
    const Sequence<table::CellRangeAddress> addresses = ranges->getRangeAddresses();
    // Copies would copy notes as well.
    const bool notes = Reference<container::XIndexAccess>(
                           Reference<sheet::XSheetAnnotationsSupplier>(sheet, uno::UNO_QUERY_THROW)->getAnnotations(),
                           uno::UNO_QUERY_THROW)
                           ->getCount() > 0;
    std::vector<RowSpan> entered;
    for (const auto& a : addresses) {
        Reference<table::XCellRange> block =
            sheet->getCellRangeByPosition(a.StartColumn, a.StartRow, a.EndColumn, a.EndRow);
        entered.emplace_back(a.StartRow, a.EndRow);
        if (!notes && FormatsDownColumns(block, a) && RowsAlike(block, a))
            EnterByCopies(sheet, a, block);
        else
            EnterAsText(block);
    }
    return entered;
}

}  // namespace driftsort
