/*
 * Turns the cell lists of the template layout into a workbook in a hidden office document and
 * stores it in Excel 97 format. BuildTemplate owns the office session and translates its errors,
 * while Build does the work on the document. Build names the sheets and adds the styles first,
 * since formulas and conditional formats refer to them by name. It then fills and formats each
 * sheet, calculates, protects the report sheet, stores and closes. Layout rows and columns count
 * from 1 and the office's from 0, so positions are shifted by one on the way.
 */
#include "TemplateBuilder.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameContainer.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/ConditionOperator.hpp>
#include <com/sun/star/sheet/XCalculatable.hpp>
#include <com/sun/star/sheet/XCellRangeFormula.hpp>
#include <com/sun/star/sheet/XSheetConditionalEntries.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XProtectable.hpp>

#include <map>
#include <vector>

#include "TemplateLayout.h"
#include "reports/ReportLayout.h"
#include "reports/Workbook.h"
#include "reports/uno/UnoProperties.h"
#include "reports/uno/UnoText.h"

using namespace css;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;

namespace driftsort {

namespace {

// Colours are written as 0xRRGGBB, as the office's colour properties take them.
constexpr sal_Int32 Red = 0xFF0000, Green = 0x00B050, LightRed = 0xFFC7CE, LightGreen = 0xC6EFCE;

// Titles as texts; formulas as one block per sheet, which is far faster than cell by cell.
void Fill(const Reference<sheet::XSpreadsheet>& sheet, const std::vector<TemplateCell>& cells)
{
    // The block reaches from A1 to the largest row and column used, and has to match the size of
    // the range it is set on. The yield sheet, with six boards, a title row and a total row, gives
    // 8 rows by 5 columns. The list must hold at least one cell, or the range would end at -1.
    int rows = 0, columns = 0;
    for (const auto& c : cells) {
        rows = std::max(rows, c.row);
        columns = std::max(columns, c.column);
    }
    Sequence<Sequence<OUString>> block(rows);
    auto* lines = block.getArray();
    for (int r = 0; r < rows; ++r)
        lines[r].realloc(columns);
    // Points into cells, which stays unchanged until the texts are written.
    std::vector<const TemplateCell*> texts;
    for (const auto& c : cells) {
        if (!c.text.empty() && c.text[0] == '=')
            lines[c.row - 1].getArray()[c.column - 1] = Ou(c.text);
        else
            texts.push_back(&c);
    }
    Reference<sheet::XCellRangeFormula> range(sheet->getCellRangeByPosition(0, 0, columns - 1, rows - 1),
                                              uno::UNO_QUERY_THROW);
    // Empty strings leave the cells empty; numbers are set as numbers below.
    range->setFormulaArray(block);
    // Texts follow the block because its empty strings would clear cells that had been filled
    // before it.
    for (const auto* c : texts) {
        auto cell = sheet->getCellByPosition(c->column - 1, c->row - 1);
        // Only plain digits become a number: "12" is set as 12, which ISNUMBER and MATCH in the
        // formulas rely on, while "25.5" or "-3" would stay a text.
        bool number = !c->text.empty() && c->text.find_first_not_of("0123456789") == std::string::npos;
        if (number)
            cell->setValue(std::stod(c->text));
        else
            Reference<text::XText>(cell, uno::UNO_QUERY_THROW)->setString(Ou(c->text));
    }
}

// A negative back leaves the background alone, as DriftFail does to change only the character
// colour.
void AddCellStyle(const Reference<lang::XComponent>& doc, const char* name, sal_Int32 charColor, sal_Int32 back)
{
    Reference<style::XStyleFamiliesSupplier> families(doc, uno::UNO_QUERY_THROW);
    Reference<container::XNameContainer> cellStyles(families->getStyleFamilies()->getByName("CellStyles"),
                                                    uno::UNO_QUERY_THROW);
    Reference<lang::XMultiServiceFactory> factory(doc, uno::UNO_QUERY_THROW);
    Reference<beans::XPropertySet> style(factory->createInstance("com.sun.star.style.CellStyle"), uno::UNO_QUERY_THROW);
    // The properties are set after this, once the style belongs to the document.
    cellStyles->insertByName(OUString::createFromAscii(name), Any(style));
    style->setPropertyValue("CharColor", Any(charColor));
    if (back >= 0) style->setPropertyValue("CellBackColor", Any(back));
}

void AddCondition(const Reference<table::XCellRange>& range, sheet::ConditionOperator op, const std::string& formula,
                  const char* styleName)
{
    // The property hands out a descriptor of the conditions, so a new entry takes effect only when
    // the descriptor is set back below. Entries already there are kept, which lets the map sheet
    // add two conditions to one range.
    Reference<beans::XPropertySet> props(range, uno::UNO_QUERY_THROW);
    Reference<sheet::XSheetConditionalEntries> entries(props->getPropertyValue("ConditionalFormat"),
                                                       uno::UNO_QUERY_THROW);
    entries->addNew(Properties({Property("Operator", Any(op)), Property("Formula1", Any(Ou(formula))),
                                Property("StyleName", Any(OUString::createFromAscii(styleName)))}));
    props->setPropertyValue("ConditionalFormat", Any(entries));
}

void SetWidths(const Reference<sheet::XSpreadsheet>& sheet, const std::map<int, sal_Int32>& widths)
{
    Reference<table::XColumnRowRange> crr(sheet, uno::UNO_QUERY_THROW);
    auto columns = crr->getColumns();
    // Widths are in hundredths of a millimetre, so 1500 is 15 mm; a width of 0 hides the column,
    // and columns missing from the map keep their width.
    for (const auto& [column, width] : widths) {
        Reference<beans::XPropertySet> col(columns->getByIndex(column - 1), uno::UNO_QUERY_THROW);
        if (width == 0)
            col->setPropertyValue("IsVisible", Any(false));
        else
            col->setPropertyValue("Width", Any(width));
    }
}

void Build(OfficeSession& session, const std::filesystem::path& file, const std::string& password)
{
    Reference<frame::XComponentLoader> loader(session.Desktop(), uno::UNO_QUERY_THROW);
    Reference<lang::XComponent> doc =
        loader->loadComponentFromURL("private:factory/scalc", "_blank", 0, Properties({Property("Hidden", Any(true))}));
    Reference<sheet::XSpreadsheetDocument> book(doc, uno::UNO_QUERY_THROW);
    auto sheets = book->getSheets();
    Reference<container::XIndexAccess> byIndex(sheets, uno::UNO_QUERY_THROW);
    // A new document may start with fewer than three sheets. The count is read again each time
    // round: with one sheet, Sheet2 goes in at position 1 and then Sheet3 at position 2.
    while (byIndex->getCount() < 3)
        sheets->insertNewByName(Ou("Sheet" + std::to_string(byIndex->getCount() + 1)), sal_Int16(byIndex->getCount()));
    auto sheet = [&](int i) { return Reference<sheet::XSpreadsheet>(byIndex->getByIndex(i), uno::UNO_QUERY_THROW); };
    // Renamed before any sheet is filled, because the yield and map formulas refer to the report
    // sheet by its name.
    const char* names[] = {ReportSheetName, YieldSheetName, MapSheetName};
    for (int i = 0; i < 3; ++i)
        Reference<container::XNamed>(sheet(i), uno::UNO_QUERY_THROW)->setName(Ou(names[i]));

    AddCellStyle(doc, "DriftFail", Red, -1);
    AddCellStyle(doc, "VerdictPass", Green, LightGreen);
    AddCellStyle(doc, "VerdictFail", Red, LightRed);

    // The report sheet.
    auto report = sheet(0);
    std::vector<TemplateCell> cells = ReportSheetTitles();
    // The last row is inclusive, and the first data row gets component 1.
    const int lastRow = FirstDataRow + TemplateDataRows - 1;
    for (int row = FirstDataRow; row <= lastRow; ++row) {
        cells.push_back({row, ComponentColumn, std::to_string(row - FirstDataRow + 1)});
        for (auto& f : ReportRowFormulas(row))
            cells.push_back(std::move(f));
    }
    Fill(report, cells);
    // Covers columns A to I. The condition is written for the range's first row; its column is
    // fixed and its row relative, so each row follows its own verdict in H.
    AddCondition(report->getCellRangeByPosition(0, FirstDataRow - 1, 8, lastRow - 1), sheet::ConditionOperator_FORMULA,
                 FailingRowCondition(), "DriftFail");
    // Column 10 is hidden but still needed: the yield formulas count verdicts by the board number
    // in J.
    SetWidths(
        report,
        {{1, 1500}, {2, 1500}, {3, 3800}, {4, 3800}, {5, 3800}, {6, 3300}, {7, 3300}, {8, 1800}, {9, 2400}, {10, 0}});

    auto yield = sheet(1);
    Fill(yield, YieldSheet());
    // Column E from row 2 to row 8: the six boards and the total.
    Reference<beans::XPropertySet> rate(yield->getCellRangeByPosition(4, 1, 4, Boards + 1), uno::UNO_QUERY_THROW);
    rate->setPropertyValue("NumberFormat", Any(sal_Int32(11)));  // 0.00%, the office's built-in format 11
    SetWidths(yield, {{1, 1500}, {2, 2200}, {3, 2200}, {4, 2200}, {5, 2200}});

    auto map = sheet(2);
    Fill(map, MapSheet());
    // B2 to G129, one column for each board and one row for each position.
    auto verdicts = map->getCellRangeByPosition(1, 1, Boards, Positions);
    // The inner quotes belong to the formula, making the operand a text constant instead of a
    // name.
    AddCondition(verdicts, sheet::ConditionOperator_EQUAL, "\"合格\"", "VerdictPass");
    AddCondition(verdicts, sheet::ConditionOperator_EQUAL, "\"不合格\"", "VerdictFail");
    SetWidths(map, {{1, 1300}, {2, 1800}, {3, 1800}, {4, 1800}, {5, 1800}, {6, 1800}, {7, 1800}});

    // Calculated before storing, so that the file holds results for its formulas.
    Reference<sheet::XCalculatable>(doc, uno::UNO_QUERY_THROW)->calculateAll();
    // Protection comes after all changes to this sheet, since locked cells refuse them; the other
    // two sheets stay unprotected.
    Reference<util::XProtectable>(report, uno::UNO_QUERY_THROW)->protect(Ou(password));
    // The filter name sets the format, so the file may have another ending, such as the ".part" it
    // is built under.
    Reference<frame::XStorable>(doc, uno::UNO_QUERY_THROW)
        ->storeToURL(FileUrl(file), Properties({Property("FilterName", Any(OUString("MS Excel 97"))),
                                                Property("Overwrite", Any(true))}));
    // With true, whoever vetoes the close takes over the duty to close the document.
    Reference<util::XCloseable>(doc, uno::UNO_QUERY_THROW)->close(true);
}

}  // namespace

void BuildTemplate(const OfficeOptions& office, const std::filesystem::path& file, const std::string& DataPassword,
                   std::chrono::steady_clock::time_point deadline)
{
    OfficeSession session(office, deadline);
    try {
        Build(session, file, DataPassword);
    } catch (const uno::Exception& e) {
        // UNO exceptions do not derive from std::exception, so a caller catching that would miss
        // them. Explain needs the session, which is why it is declared outside the try block.
        throw SpreadsheetError(session.Explain("building the template: " + Utf8(e.Message)));
    }
    // Reached only when the build succeeds; after a failure the session is left to its destructor.
    session.Terminate();
}

}  // namespace driftsort
