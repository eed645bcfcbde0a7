#include "reports/uno/UnoWorkbook.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/document/XActionLockable.hpp>
#include <com/sun/star/document/XTypeDetection.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/IllegalArgumentException.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/sheet/XCalculatable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <com/sun/star/util/XProtectable.hpp>

#include <algorithm>
#include <initializer_list>

#include "reports/uno/FormulaRetyping.h"
#include "reports/uno/UnoProperties.h"
#include "reports/uno/UnoText.h"

using namespace css;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;

namespace driftsort {

// For /lists/a.xls this removes /lists/.~lock.a.xls#. Errors are dropped, and a file without a
// lock is no error.
void RemoveStaleLock(const std::filesystem::path& file)
{
    std::error_code ec;
    std::filesystem::remove(file.parent_path() / (".~lock." + file.filename().string() + "#"), ec);
}

// Runs f and returns its result. The text in doing starts the error message, and Explain() names
// the deadline when that made the call fail. A SpreadsheetError thrown by f passes through
// unchanged.
template <typename F>
auto UnoWorkbook::Call(const std::string& doing, F&& f) -> decltype(f())
{
    if (!session_) throw SpreadsheetError(doing + ": the workbook is closed");
    try {
        return f();
    } catch (const lang::IllegalArgumentException& e) {
        // IllegalArgumentException derives from uno::Exception, so this handler has to come first.
        throw SpreadsheetError(session_->Explain(doing + ": refused: " + Utf8(e.Message)));
    } catch (const uno::Exception& e) {
        throw SpreadsheetError(session_->Explain(doing + ": " + Utf8(e.Message)));
    }
}

namespace {

// Overlapping or adjacent spans joined, in order.
std::vector<RowSpan> Merged(std::vector<RowSpan> spans)
{
    std::sort(spans.begin(), spans.end());
    std::vector<RowSpan> merged;
    for (const auto& s : spans)
        if (!merged.empty() && s.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, s.second);
        else
            merged.push_back(s);
    return merged;
}

// The rows of a span that are not hidden: fitting a row's height shows it.
// An Excel 97 sheet has 256 columns; a row is shown when a cell of it is.
std::vector<RowSpan> ShownRows(const Reference<sheet::XSpreadsheet>& sheet, const RowSpan& span)
{
    const auto shown = Reference<sheet::XSheetCellRanges>(
                           Reference<sheet::XCellRangesQuery>(
                               sheet->getCellRangeByPosition(0, span.first, 255, span.second), uno::UNO_QUERY_THROW)
                               ->queryVisibleCells(),
                           uno::UNO_QUERY_THROW)
                           ->getRangeAddresses();
    std::vector<RowSpan> rows;
    for (const auto& a : shown)
        rows.emplace_back(a.StartRow, a.EndRow);
    return Merged(std::move(rows));
}

// The type the office's own detection gives the file after looking into it:
// it takes a damaged, empty or random file for text, whatever its name.
std::string DetectedType(OfficeSession& session, const std::filesystem::path& file)
{
    Reference<lang::XMultiComponentFactory> services(session.Context()->getServiceManager(), uno::UNO_SET_THROW);
    Reference<document::XTypeDetection> detection(
        services->createInstanceWithContext("com.sun.star.document.TypeDetection", session.Context()),
        uno::UNO_QUERY_THROW);
    Sequence<beans::PropertyValue> descriptor = Properties({Property("URL", Any(FileUrl(file)))});
    return Utf8(detection->queryTypeByDescriptor(descriptor, true));
}

constexpr const char* Excel97Type = "calc_MS_Excel_97";

}  // namespace

UnoWorkbook::UnoWorkbook(std::unique_ptr<OfficeSession> session, const std::filesystem::path& file)
    : session_(std::move(session)), file_(file)
{
    RemoveStaleLock(file);
    Call("opening " + file.string(), [&] {
        if (const std::string type = DetectedType(*session_, file); type != Excel97Type)
            throw NotAWorkbookError("the office does not read " + file.string() + " as an Excel 97 workbook (" +
                                    (type.empty() ? std::string("of no type it knows") : "it finds " + type) + ")");
        Reference<frame::XComponentLoader> loader(session_->Desktop(), uno::UNO_QUERY_THROW);
        // Hidden, never a macro, never a dialog: no interaction handler is given.
        Sequence<beans::PropertyValue> args = Properties(
            {Property("Hidden", Any(true)), Property("MacroExecutionMode", Any(sal_Int16(0))),
             Property("UpdateDocMode", Any(sal_Int16(0))), Property("FilterName", Any(OUString("MS Excel 97")))});
        document_ = loader->loadComponentFromURL(FileUrl(file), "_blank", 0, args);
        if (!document_.is()) throw NotAWorkbookError("the office cannot open " + file.string());
        // A file it may not write is opened read-only: the report could not be saved into it.
        Reference<frame::XStorable> storable(document_, uno::UNO_QUERY_THROW);
        if (storable->isReadonly()) {
            std::string refusal = "it opened the file read-only";
            try {
                storable->store();
            } catch (const uno::Exception& e) {
                refusal += ", and saving it fails: " + Utf8(e.Message);
            }
            throw SpreadsheetError("the office cannot save " + file.string() + ": " + refusal);
        }
        // Nothing here is ever undone, nothing is calculated or shown before
        // the save, and row heights are fitted once, to what was written (see
        // Save): done at each call, each costs time.
        Reference<beans::XPropertySet> settings(document_, uno::UNO_QUERY_THROW);
        settings->setPropertyValue("IsUndoEnabled", Any(false));
        settings->setPropertyValue("IsAdjustHeightEnabled", Any(false));
        Reference<sheet::XCalculatable>(document_, uno::UNO_QUERY_THROW)->enableAutomaticCalculation(false);
        Reference<document::XActionLockable>(document_, uno::UNO_QUERY_THROW)->addActionLock();
        Reference<sheet::XSpreadsheetDocument> doc(document_, uno::UNO_QUERY_THROW);
        sheets_.set(doc->getSheets(), uno::UNO_QUERY_THROW);
        if (sheets_->getCount() < 1) throw NotAWorkbookError(file.string() + " has no worksheet");
        sheet_.set(sheets_->getByIndex(0), uno::UNO_QUERY_THROW);
    });
}

std::string UnoWorkbook::FirstSheetName()
{
    return Call("asking for the name of the first sheet",
                [&] { return Utf8(Reference<container::XNamed>(sheet_, uno::UNO_QUERY_THROW)->getName()); });
}

// Lets go of the document without saving it. The references are cleared before the session ends
// the office they point into.
UnoWorkbook::~UnoWorkbook()
{
    sheet_.clear();
    sheets_.clear();
    document_.clear();
    session_.reset();
}

bool UnoWorkbook::FirstSheetProtected()
{
    return Call("asking whether the first sheet is protected", [&] {
        return Reference<util::XProtectable>(sheet_, uno::UNO_QUERY_THROW)->isProtected() != sal_False;
    });
}

void UnoWorkbook::UnprotectFirstSheet(const std::string& password)
{
    saved_ = false;
    Call("unprotecting the first sheet",
         [&] { Reference<util::XProtectable>(sheet_, uno::UNO_QUERY_THROW)->unprotect(Ou(password)); });
    firstSheetPassword_ = password;
}

void UnoWorkbook::ProtectFirstSheet(const std::string& password)
{
    saved_ = false;
    Call("protecting the first sheet",
         [&] { Reference<util::XProtectable>(sheet_, uno::UNO_QUERY_THROW)->protect(Ou(password)); });
    firstSheetPassword_ = password;
}

void UnoWorkbook::SetText(int row, int column, const std::string& text)
{
    saved_ = false;
    Call("writing a cell", [&] {
        Reference<text::XText> cell(sheet_->getCellByPosition(column - 1, row - 1), uno::UNO_QUERY_THROW);
        cell->setString(Ou(text));  // a text, also when it reads as a number
    });
}

void UnoWorkbook::SetBlock(int row, int column, const ReportBlock& block)
{
    saved_ = false;
    if (block.empty() || block.front().empty()) return;
    Call("writing a block", [&] {
        const sal_Int32 rows = sal_Int32(block.size()), columns = sal_Int32(block.front().size());
        Sequence<Sequence<Any>> data(rows);
        auto* out = data.getArray();
        for (sal_Int32 r = 0; r < rows; ++r) {
            Sequence<Any> line(columns);
            auto* cells = line.getArray();
            for (sal_Int32 c = 0; c < columns && c < sal_Int32(block[r].size()); ++c)
                // An empty text empties the cell; a void value would be #N/A.
                cells[c] = block[r][c] ? Any(*block[r][c]) : Any(OUString());
            out[r] = line;
        }
        Reference<sheet::XCellRangeData> range(
            sheet_->getCellRangeByPosition(column - 1, row - 1, column - 1 + columns - 1, row - 1 + rows - 1),
            uno::UNO_QUERY_THROW);
        range->setDataArray(data);
    });
    written_.emplace_back(row - 1, row - 1 + sal_Int32(block.size()) - 1);
}

bool UnoWorkbook::Modified()
{
    return Call("asking whether the workbook changed", [&] {
        return Reference<util::XModifiable>(document_, uno::UNO_QUERY_THROW)->isModified() != sal_False;
    });
}

void UnoWorkbook::Save()
{
    Call("saving the workbook", [&] {
        Reference<sheet::XCalculatable> calc(document_, uno::UNO_QUERY_THROW);
        // A loaded xls is not recalculated by itself: without this, the stored
        // results would be the template's old ones. Calculated in full once to
        // find the formulas that give texts now, which are typed afresh (see
        // RetypeFormulas), then only what that entry changed.
        calc->calculateAll();
        std::vector<std::vector<RowSpan>> entered(sheets_->getCount());
        ForEachSheetWeMayChange(
            [&](sal_Int32 i, const Reference<sheet::XSpreadsheet>& sheet) { entered[i] = RetypeFormulas(sheet); });
        calc->calculate();
        // The rows written or entered again, fitted to their contents as the
        // office fits them when it writes them, once and with the results in
        // place; hidden rows stay hidden.
        Reference<beans::XPropertySet>(document_, uno::UNO_QUERY_THROW)
            ->setPropertyValue("IsAdjustHeightEnabled", Any(true));
        entered[0].insert(entered[0].end(), written_.begin(), written_.end());
        ForEachSheetWeMayChange([&](sal_Int32 i, const Reference<sheet::XSpreadsheet>& sheet) {
            for (const auto& span : Merged(entered[i]))
                for (const auto& [first, last] : ShownRows(sheet, span)) {
                    Reference<table::XColumnRowRange> rows(sheet->getCellRangeByPosition(0, first, 0, last),
                                                           uno::UNO_QUERY_THROW);
                    Reference<beans::XPropertySet>(rows->getRows(), uno::UNO_QUERY_THROW)
                        ->setPropertyValue("OptimalHeight", Any(true));
                }
        });
        calc->enableAutomaticCalculation(true);
        Reference<document::XActionLockable>(document_, uno::UNO_QUERY_THROW)->removeActionLock();
        Reference<frame::XStorable> storable(document_, uno::UNO_QUERY_THROW);
        // Stations open these files with Excel: always Excel 97.
        Sequence<beans::PropertyValue> args =
            Properties({Property("FilterName", Any(OUString("MS Excel 97"))), Property("Overwrite", Any(true))});
        storable->storeAsURL(storable->getLocation(), args);
    });
    saved_ = true;
}

template <typename F>
void UnoWorkbook::ForEachSheetWeMayChange(F&& f)
{
    for (sal_Int32 i = 0; i < sheets_->getCount(); ++i) {
        Reference<sheet::XSpreadsheet> sheet(sheets_->getByIndex(i), uno::UNO_QUERY_THROW);
        Reference<util::XProtectable> protection(sheet, uno::UNO_QUERY_THROW);
        if (!protection->isProtected()) {
            f(i, sheet);
        } else if (i == 0 && firstSheetPassword_) {
            protection->unprotect(Ou(*firstSheetPassword_));
            f(i, sheet);
            protection->protect(Ou(*firstSheetPassword_));
        }
        // A sheet protected with a password we were never given stays as loaded.
    }
}

void UnoWorkbook::Close()
{
    if (!session_) return;
    std::string failure;
    try {
        Call("closing the workbook", [&] {
            sheet_.clear();
            sheets_.clear();
            // A workbook just saved goes with the office as it ends, which
            // saves a call and the office's work of closing it; any other is
            // discarded first.
            if (document_.is() && !saved_) Reference<util::XCloseable>(document_, uno::UNO_QUERY_THROW)->close(true);
            document_.clear();
        });
    } catch (const SpreadsheetError& e) {
        failure = e.what();
    }
    sheet_.clear();
    sheets_.clear();
    document_.clear();
    try {
        session_->Terminate();
    } catch (const SpreadsheetError& e) {
        if (failure.empty()) failure = e.what();
    }
    session_.reset();
    // An office that ends with the workbook open leaves its lock file.
    RemoveStaleLock(file_);
    if (!failure.empty()) throw SpreadsheetError(failure);
}

}  // namespace driftsort
