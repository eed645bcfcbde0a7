/*
 * Builds the report template by driving an office program over UNO: a hidden workbook with a
 * report, a yield and a map sheet, stored as an Excel 97 file. What goes into the cells and
 * conditions comes from the layout functions, which count rows and columns from 1; the helpers
 * here turn them into the office's positions from 0. Build creates the styles first, because
 * sheets and conditions refer to them by name, then fills, formats and calculates, and protects
 * the report just before storing. BuildTemplate owns the office session and turns UNO exceptions
 * into SpreadsheetError.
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
#include <com/sun/star/sheet/XHeaderFooterContent.hpp>
#include <com/sun/star/sheet/XPrintAreas.hpp>
#include <com/sun/star/sheet/XSheetConditionalEntries.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/table/CellAddress.hpp>
#include <com/sun/star/table/CellHoriJustify.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextRange.hpp>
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

// Colours as 0xRRGGBB: the plain ones for characters, the light ones for backgrounds.
constexpr sal_Int32 Red = 0xFF0000, Green = 0x00B050, LightRed = 0xFFC7CE, LightGreen = 0xC6EFCE;

// Titles as texts; formulas as one block per sheet, which is far faster than cell by cell.
void Fill(const Reference<sheet::XSpreadsheet>& sheet, const std::vector<TemplateCell>& cells)
{
    // The block reaches from A1 to the highest row and column in use: cells at row 3, column 2 and
    // at row 1, column 5 give 3 rows of 5. The list must hold at least one cell, as the range
    // would otherwise end at -1.
    int rows = 0, columns = 0;
    for (const auto& c : cells) {
        rows = std::max(rows, c.row);
        columns = std::max(columns, c.column);
    }
    // setFormulaArray needs a block of exactly the range's size, so every row gets the full width,
    // with empty strings where no formula stands.
    Sequence<Sequence<OUString>> block(rows);
    auto* lines = block.getArray();
    for (int r = 0; r < rows; ++r)
        lines[r].realloc(columns);
    // Points into cells, which must stay unchanged until the last loop is done.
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
    // Has to follow the block, whose empty strings would otherwise wipe out these cells.
    for (const auto* c : texts) {
        auto cell = sheet->getCellByPosition(c->column - 1, c->row - 1);
        // Only plain digits count as a number: "12" is set as 12, while "1.5", "-3" and an empty
        // text go in as strings. setString keeps the office from reading a title as a number or a
        // date.
        bool number = !c->text.empty() && c->text.find_first_not_of("0123456789") == std::string::npos;
        if (number)
            cell->setValue(std::stod(c->text));
        else
            Reference<text::XText>(cell, uno::UNO_QUERY_THROW)->setString(Ou(c->text));
    }
}

// A negative back leaves the background alone, so that the style changes only the colour of the
// characters.
void AddCellStyle(const Reference<lang::XComponent>& doc, const char* name, sal_Int32 charColor, sal_Int32 back)
{
    Reference<style::XStyleFamiliesSupplier> families(doc, uno::UNO_QUERY_THROW);
    Reference<container::XNameContainer> cellStyles(families->getStyleFamilies()->getByName("CellStyles"),
                                                    uno::UNO_QUERY_THROW);
    Reference<lang::XMultiServiceFactory> factory(doc, uno::UNO_QUERY_THROW);
    Reference<beans::XPropertySet> style(factory->createInstance("com.sun.star.style.CellStyle"), uno::UNO_QUERY_THROW);
    // insertByName throws when the name is taken, so each style is added once per document.
    cellStyles->insertByName(OUString::createFromAscii(name), Any(style));
    style->setPropertyValue("CharColor", Any(charColor));
    if (back >= 0) style->setPropertyValue("CellBackColor", Any(back));
}

// Anchored at the range's top left cell, so that a condition's relative
// references mean the row (or cell) it colours.
void AddCondition(const Reference<sheet::XSpreadsheet>& sheet, sal_Int16 sheetIndex, const TemplateCondition& c)
{
    // The range counts from 0 and includes both ends: rows 3 to 10 of the condition become 2 to 9.
    Reference<beans::XPropertySet> props(
        sheet->getCellRangeByPosition(c.firstColumn - 1, c.firstRow - 1, c.lastColumn - 1, c.lastRow - 1),
        uno::UNO_QUERY_THROW);
    // The property hands out a copy of the entries. The new one is added to those already there,
    // so further conditions on the same range add up, and nothing changes in the sheet until the
    // copy is set again below.
    Reference<sheet::XSheetConditionalEntries> entries(props->getPropertyValue("ConditionalFormat"),
                                                       uno::UNO_QUERY_THROW);
    const table::CellAddress anchor(sheetIndex, c.firstColumn - 1, c.firstRow - 1);
    // With equals the cell's value is compared with the formula's; otherwise the formula alone
    // decides, by being true or not. The style it names must already be in the document.
    entries->addNew(Properties(
        {Property("Operator", Any(c.equals ? sheet::ConditionOperator_EQUAL : sheet::ConditionOperator_FORMULA)),
         Property("Formula1", Any(Ou(c.formula))), Property("SourcePosition", Any(anchor)),
         Property("StyleName", Any(OUString::createFromAscii(c.style)))}));
    props->setPropertyValue("ConditionalFormat", Any(entries));
}

// A page style of its own: fitted to pages, and "第 N 页，共 M 页" at the foot.
// firstPage: the number of the style's first page; 0 goes on from the sheet before.
void AddPageStyle(const Reference<lang::XComponent>& doc, const char* name, sal_Int16 pagesWide, sal_Int16 pagesHigh,
                  sal_Int16 firstPage)
{
    Reference<style::XStyleFamiliesSupplier> families(doc, uno::UNO_QUERY_THROW);
    Reference<container::XNameContainer> pageStyles(families->getStyleFamilies()->getByName("PageStyles"),
                                                    uno::UNO_QUERY_THROW);
    Reference<lang::XMultiServiceFactory> factory(doc, uno::UNO_QUERY_THROW);
    Reference<beans::XPropertySet> style(factory->createInstance("com.sun.star.style.PageStyle"), uno::UNO_QUERY_THROW);
    pageStyles->insertByName(OUString::createFromAscii(name), Any(style));
    // ScaleToPagesY 0: as many pages down as the rows need.
    style->setPropertyValue("ScaleToPagesX", Any(pagesWide));
    style->setPropertyValue("ScaleToPagesY", Any(pagesHigh));
    style->setPropertyValue("CenterHorizontally", Any(true));
    // With 0 the office numbers on from the sheet before; any other value restarts the count
    // there.
    style->setPropertyValue("FirstPageNumber", Any(firstPage));
    style->setPropertyValue("HeaderIsOn", Any(false));
    style->setPropertyValue("FooterIsOn", Any(true));
    // Right and left pages have footers of their own, so both get the same text.
    for (const char* side : {"RightPageFooterContent", "LeftPageFooterContent"}) {
        Reference<sheet::XHeaderFooterContent> content(style->getPropertyValue(OUString::createFromAscii(side)),
                                                       uno::UNO_QUERY_THROW);
        // Emptied first, so that nothing a new style brings along in its footer is printed next to
        // the page numbers.
        content->getLeftText()->setString("");
        content->getRightText()->setString("");
        Reference<text::XText> center = content->getCenterText();
        center->setString("");
        Reference<text::XTextRange> cursor(center->createTextCursor(), uno::UNO_QUERY_THROW);
        auto field = [&](const char* service) {
            // A new field for each place, since a text content can be inserted only once.
            Reference<text::XTextContent> f(factory->createInstance(OUString::createFromAscii(service)),
                                            uno::UNO_QUERY_THROW);
            center->insertTextContent(cursor, f, false);
        };
        // The pieces go in at the cursor in reading order, and false keeps them from replacing
        // what is there. The second page of five reads "第 2 页，共 5 页".
        center->insertString(cursor, Ou("第 "), false);
        field("com.sun.star.text.TextField.PageNumber");
        center->insertString(cursor, Ou(" 页，共 "), false);
        field("com.sun.star.text.TextField.PageCount");
        center->insertString(cursor, Ou(" 页"), false);
        // The content is a copy too: without setting it back the footer would stay as it was.
        style->setPropertyValue(OUString::createFromAscii(side), Any(content));
    }
}

// The sheet prints its range A1 to lastColumn/lastRow in the page style,
// titleRows repeated at the top of each page.
void SetPrinting(const Reference<sheet::XSpreadsheet>& sheet, sal_Int16 sheetIndex, const char* pageStyle,
                 int lastColumn, int lastRow, int titleRows)
{
    // The page style must have been added to the document before a sheet can name it.
    Reference<beans::XPropertySet>(sheet, uno::UNO_QUERY_THROW)
        ->setPropertyValue("PageStyle", Any(OUString::createFromAscii(pageStyle)));
    Reference<sheet::XPrintAreas> areas(sheet, uno::UNO_QUERY_THROW);
    Sequence<table::CellRangeAddress> area(1);
    // The order is sheet, first column, first row, last column, last row, all from 0 and
    // inclusive: 5 columns and 20 rows give 0, 0, 4, 19.
    area.getArray()[0] = table::CellRangeAddress(sheetIndex, 0, 0, lastColumn - 1, lastRow - 1);
    areas->setPrintAreas(area);
    // Two title rows are rows 0 to 1; with 0 the end would lie before the start, so nothing is set
    // and nothing repeats.
    if (titleRows > 0) {
        areas->setTitleRows(table::CellRangeAddress(sheetIndex, 0, 0, lastColumn - 1, titleRows - 1));
        areas->setPrintTitleRows(true);
    }
}

void Center(const Reference<table::XCellRange>& range)
{
    Reference<beans::XPropertySet>(range, uno::UNO_QUERY_THROW)
        ->setPropertyValue("HoriJustify", Any(table::CellHoriJustify_CENTER));
}

// Columns count from 1 and widths are in hundredths of a millimetre, so 1500 is 15 mm. A column
// not in the map keeps the office's default width.
void SetWidths(const Reference<sheet::XSpreadsheet>& sheet, const std::map<int, sal_Int32>& widths)
{
    Reference<table::XColumnRowRange> crr(sheet, uno::UNO_QUERY_THROW);
    auto columns = crr->getColumns();
    for (const auto& [column, width] : widths) {
        Reference<beans::XPropertySet> col(columns->getByIndex(column - 1), uno::UNO_QUERY_THROW);
        // Width 0 stands for a hidden column, whose formulas still calculate.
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
    // How many sheets a new workbook has depends on the office's settings. Starting from one, this
    // appends Sheet2 at position 1 and Sheet3 at position 2.
    while (byIndex->getCount() < 3)
        sheets->insertNewByName(Ou("Sheet" + std::to_string(byIndex->getCount() + 1)), sal_Int16(byIndex->getCount()));
    auto sheet = [&](int i) { return Reference<sheet::XSpreadsheet>(byIndex->getByIndex(i), uno::UNO_QUERY_THROW); };
    const char* names[] = {ReportSheetName, YieldSheetName, MapSheetName};
    // Named before any cell is filled, so that a formula naming one of these sheets finds it.
    for (int i = 0; i < 3; ++i)
        Reference<container::XNamed>(sheet(i), uno::UNO_QUERY_THROW)->setName(Ou(names[i]));

    // These names are the ones the conditions refer to, so they must match the style names in
    // TemplateConditions.
    AddCellStyle(doc, "DriftFail", Red, -1);
    AddCellStyle(doc, "VerdictPass", Green, LightGreen);
    AddCellStyle(doc, "VerdictFail", Red, LightRed);
    // Numbered through the workbook: "共 M 页" counts every page of it.
    AddPageStyle(doc, "ReportPages", 1, 0, 1);
    AddPageStyle(doc, "OnePage", 1, 1, 0);

    // The report sheet.
    auto report = sheet(0);
    std::vector<TemplateCell> cells = ReportSheetTitles();
    for (int row = FirstDataRow; row <= LastReportRow; ++row) {
        // The component number, 1 in the first data row. Being plain digits, it is set by Fill as
        // a number.
        cells.push_back({row, ComponentColumn, std::to_string(row - FirstDataRow + 1)});
        for (auto& f : ReportRowFormulas(row))
            cells.push_back(std::move(f));
    }
    Fill(report, cells);
    // Starts at B2, leaving out the first row and column A.
    Center(report->getCellRangeByPosition(1, 1, VerdictColumn - 1, LastReportRow - 1));
    std::map<int, sal_Int32> widths{{1, 1500}, {2, 1500}, {3, 3800}, {4, 3800}, {5, 3800},
                                    {6, 3300}, {7, 3300}, {8, 1800}, {9, 2400}};
    // Hides everything from BoardColumn to the last hidden column, whatever width the map gave it
    // before.
    for (int column = BoardColumn; column <= LastHiddenColumn(); ++column)
        widths[column] = 0;
    SetWidths(report, widths);
    // The first two rows are repeated on each page, as the report may run over several.
    SetPrinting(report, 0, "ReportPages", LimitColumn, LastReportRow, 2);

    auto yield = sheet(1);
    Fill(yield, YieldSheet());
    // Column E from row 2 to row Boards + 2, the last row of the yield sheet's print area below.
    Reference<beans::XPropertySet> rate(yield->getCellRangeByPosition(4, 1, 4, Boards + 1), uno::UNO_QUERY_THROW);
    rate->setPropertyValue("NumberFormat", Any(sal_Int32(11)));  // 0.00%, the office's built-in format 11
    SetWidths(yield, {{1, 1500}, {2, 2200}, {3, 2200}, {4, 2200}, {5, 2200}});
    SetPrinting(yield, 1, "OnePage", 5, Boards + 2, 0);

    auto map = sheet(2);
    Fill(map, MapSheet());
    // One column more than Boards and one row more than Positions, the same cells that are printed
    // below.
    Center(map->getCellRangeByPosition(0, 0, Boards, Positions));
    SetWidths(map, {{1, 1300}, {2, 1800}, {3, 1800}, {4, 1800}, {5, 1800}, {6, 1800}, {7, 1800}});
    SetPrinting(map, 2, "OnePage", Boards + 1, Positions + 1, 0);

    // Unlike its rows and columns, a condition's sheet counts from 0. Each sheet index serves
    // twice, to find the sheet and to anchor the formula on it.
    for (const auto& c : TemplateConditions())
        AddCondition(sheet(c.sheet), sal_Int16(c.sheet), c);

    // Calculated before storing, so that the file holds up-to-date results next to its formulas.
    Reference<sheet::XCalculatable>(doc, uno::UNO_QUERY_THROW)->calculateAll();
    // Comes after all changes to the report, because a protected sheet refuses edits to its locked
    // cells. The other two sheets stay unprotected.
    Reference<util::XProtectable>(report, uno::UNO_QUERY_THROW)->protect(Ou(password));
    // The filter decides the format, not the name's extension, and a file already there is
    // replaced.
    Reference<frame::XStorable>(doc, uno::UNO_QUERY_THROW)
        ->storeToURL(FileUrl(file), Properties({Property("FilterName", Any(OUString("MS Excel 97"))),
                                                Property("Overwrite", Any(true))}));
    // With true, whoever objects to the closing takes over the document and has to close it later.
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
        // Turned into SpreadsheetError while the session still exists, since Explain adds what the
        // session knows. Exceptions that are not UNO's pass through unchanged.
        throw SpreadsheetError(session.Explain("building the template: " + Utf8(e.Message)));
    }
    // Reached only once the file is stored and the document closed.
    session.Terminate();
}

}  // namespace driftsort
