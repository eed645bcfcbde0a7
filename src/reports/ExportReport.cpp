/*
 * Fills the template workbook in place through the office program, then copies the saved template
 * to the target. Headers and readings go in between unprotecting and protecting the first sheet,
 * and the copy starts after the office has been closed. Failures of the readings are handled apart
 * and leave the report going; a failure of another office step is kept as text, logged once and
 * prevents the copy.
 */
#include "reports/ExportReport.h"

#include <exception>
#include <memory>
#include <system_error>

#include "common/Log.h"
#include "common/PathText.h"
#include "reports/ReadingsBlock.h"
#include "reports/ReportLayout.h"
#include "reports/Workbook.h"

namespace driftsort {

namespace {

constexpr const char* Unit = "report";

// Failures of the readings leave the headers written and the report going on.
void WriteReadings(Workbook& book, const ReportEnvironment& env)
{
    try {
        // Both selections are read completely before the first cell is written, so a database
        // failure leaves the sheet's readings as they were until the handler below empties them.
        const ReadingsBlocks blocks = ReadReadings(env.connections, env.measurementDb);
        for (const auto& warning : blocks.warnings)
            env.log.Warning(Unit, warning);
        book.SetBlock(FirstDataRow, ReadingsColumn, blocks.readings);
        book.SetBlock(FirstDataRow, ComponentColumn, blocks.components);
    } catch (const std::exception& e) {
        env.log.Error(Unit, std::string("reading the readings failed; the headers are written: ") + e.what());
        // The template still holds the previous report's readings; they must not pass for these.
        try {
            // Two empty inputs still give blocks of TemplateDataRows empty rows, which overwrite
            // the whole reading area of the template.
            const ReadingsBlocks empty = MakeBlocks({}, {});
            book.SetBlock(FirstDataRow, ReadingsColumn, empty.readings);
            book.SetBlock(FirstDataRow, ComponentColumn, empty.components);
        } catch (const std::exception& again) {
            // Only logged: if the office has gone, protecting the sheet throws next and the report
            // ends as Failed.
            env.log.Error(Unit, std::string("emptying the readings failed: ") + again.what());
        }
    }
}

// Writes beside the target and renames, so that the target is either the
// old file or the whole new one.
bool CopyToTarget(const std::filesystem::path& from, const std::filesystem::path& target, Log& log)
{
    // In the target's own folder, so that the rename stays within one file system. A target
    // "x.xls" is written as ".x.xls.part" first.
    const auto partial = target.parent_path() / PathFromUtf8("." + Utf8FromPath(target.filename()) + ".part");
    std::error_code ec;
    // A leftover of an interrupted copy goes first: MinGW's copy_file refuses to overwrite.
    std::filesystem::remove(partial, ec);
    if (!std::filesystem::copy_file(from, partial, ec)) {
        log.Error(Unit, "copying the report to " + Utf8FromPath(target) + " failed: " + ec.message());
        std::filesystem::remove(partial, ec);
        return false;
    }
    std::filesystem::rename(partial, target, ec);
    if (ec) {
        log.Error(Unit, "renaming the copy to " + Utf8FromPath(target) + " failed: " + ec.message());
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return false;
    }
    return true;
}

}  // namespace

const char* OutcomeName(ReportOutcome outcome)
{
    switch (outcome) {
    case ReportOutcome::Copied: return "copied";
    case ReportOutcome::Skipped: return "skipped";
    case ReportOutcome::NoTemplate: return "no template";
    case ReportOutcome::NoDatabase: return "no database";
    case ReportOutcome::Failed: return "failed";
    case ReportOutcome::CopyFailed: return "copy failed";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

ReportOutcome ExportReport(const std::filesystem::path& templateFile, const std::filesystem::path& target,
                           const ReportEnvironment& env)
{
    std::error_code ec;
    // Both files are checked before the office starts, so a missing one costs no program start and
    // leaves the template untouched.
    if (!std::filesystem::is_regular_file(templateFile, ec)) {
        env.log.Error(Unit, "no template " + Utf8FromPath(templateFile) + "; no report written");
        return ReportOutcome::NoTemplate;
    }
    if (!std::filesystem::is_regular_file(env.measurementDb, ec)) {
        env.log.Error(Unit, "no database " + Utf8FromPath(env.measurementDb) + "; no report written");
        return ReportOutcome::NoDatabase;
    }

    // One fixed point in time covers everything from opening to closing; the steady clock keeps it
    // unaffected by changes of the system time.
    const auto deadline = std::chrono::steady_clock::now() + env.deadline;
    std::string failure;
    std::unique_ptr<Workbook> book;
    // Names the operation under way; it must be set before each call that can throw, because the
    // handlers put it in front of the message.
    std::string step = "starting the office";
    try {
        book = env.office.Open(templateFile, deadline);
        step = "unprotecting the first sheet";
        // A wrong password throws and ends the report as Failed. An unprotected template skips
        // this, but is protected with the password further down.
        if (book->FirstSheetProtected()) book->UnprotectFirstSheet(env.DataPassword);
        if (!book->FirstSheetProtected()) {
            step = "writing the headers";
            for (const auto& h : ReportHeaders(env.params))
                book->SetText(h.row, h.column, h.text);
            WriteReadings(*book, env);
            step = "protecting the first sheet";
            book->ProtectFirstSheet(env.DataPassword);
            step = "saving the template";
            if (book->Modified()) book->Save();
        } else {
            // Reached when unprotecting returned without an exception but the sheet is still
            // protected. No failure is set, so the copy is made and the outcome is Copied.
            env.log.Warning(Unit, "the first sheet stays protected; the template is copied unchanged");
        }
    } catch (const std::exception& e) {
        failure = step + ": " + e.what();
    } catch (...) {
        failure = step + ": unknown failure";
    }
    // The office ends whatever happened above; a failure here is a failure of the report.
    try {
        // Has its own try so that it also runs after a failed step; book is null when Open itself
        // threw.
        if (book) book->Close();
    } catch (const std::exception& e) {
        // The earlier failure is the cause worth logging, so an error of closing does not replace
        // it.
        if (failure.empty()) failure = std::string("ending the office: ") + e.what();
    } catch (...) {
        if (failure.empty()) failure = "ending the office: unknown failure";
    }
    // The destructor ends the program if Close() threw, so this comes before the template is
    // copied.
    book.reset();
    if (!failure.empty()) {
        env.log.Error(Unit, failure + "; no copy made");
        return ReportOutcome::Failed;
    }
    // The template is saved by now and keeps the new contents even if the copy fails.
    if (!CopyToTarget(templateFile, target, env.log)) return ReportOutcome::CopyFailed;
    env.log.Info(Unit, "written " + Utf8FromPath(target));
    return ReportOutcome::Copied;
}

}  // namespace driftsort
