/*
 * Turns the template and the measurement database into a finished report file. ExportReport checks
 * both inputs, reads the readings, fills and saves the template itself through the office, and
 * then lets CopyToTarget put a copy at the target. The steps depend on their order: the workbook
 * is closed before its file is copied, and a failure in the office session prevents the copy.
 * Exceptions from reading and from the office become a logged ReportOutcome.
 */
#include "reports/ExportReport.h"

#include <exception>
#include <fstream>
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

// Both blocks start in the same row, so the h in column A stands beside its own a, b, c in C to E;
// column B is not touched. Padded to 768 rows, they reach from row 3 to row 770.
void WriteReadings(Workbook& book, const ReadingsBlocks& blocks)
{
    book.SetBlock(FirstDataRow, ReadingsColumn, blocks.readings);
    book.SetBlock(FirstDataRow, ComponentColumn, blocks.components);
}

// Writes beside the target and renames, so that the target is either the
// old file or the whole new one. The copy is a new file, made with the
// folder's usual permissions: reports are there to be read, unlike the
// template they come from.
bool CopyToTarget(const std::filesystem::path& from, const std::filesystem::path& target, Log& log)
{
    // The partial file lies in the target's own folder, which keeps the later rename within one
    // file system. A target "x.xls" gives ".x.xls.part".
    const auto partial = target.parent_path() / PathFromUtf8("." + Utf8FromPath(target.filename()) + ".part");
    std::error_code ec;
    // A leftover of an earlier run goes first, since truncating it would keep its old permissions.
    // That there is usually nothing to remove is no error here.
    std::filesystem::remove(partial, ec);
    std::string failure;
    {
        // The inner block closes both streams before the file is renamed or removed; Windows
        // refuses either on a file that is open in this way.
        std::ifstream in(from, std::ios::binary);
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        // The first test that fails names the cause. Streaming a buffer that yields no characters
        // sets the fail bit, so an empty source counts as a failed write. The last test asks
        // whether the source was really read to its end.
        if (!in)
            failure = "cannot read " + Utf8FromPath(from);
        else if (!out)
            failure = "cannot create " + Utf8FromPath(partial);
        else if (!(out << in.rdbuf()) || !out.flush())
            failure = "writing " + Utf8FromPath(partial) + " failed";
        else if (in.peek() != std::ifstream::traits_type::eof())
            failure = "reading " + Utf8FromPath(from) + " stopped early";
    }
    if (!failure.empty()) {
        log.Error(Unit, "copying the report from " + Utf8FromPath(from) + " to " + Utf8FromPath(target) +
                            " failed: " + failure);
        std::filesystem::remove(partial, ec);
        return false;
    }
    std::filesystem::rename(partial, target, ec);
    if (ec) {
        log.Error(Unit, "renaming the copy of " + Utf8FromPath(from) + " to " + Utf8FromPath(target) +
                            " failed: " + ec.message());
        // The failure of the rename is already logged; whether the clean-up works does not change
        // the result.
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
    case ReportOutcome::BadTemplate: return "bad template";
    }
    // Reached by a value outside the enumeration. With no default label in the switch, compilers
    // can warn when a new outcome lacks its name.
    return "?";
}

ReportOutcome ExportReport(const std::filesystem::path& templateFile, const std::filesystem::path& target,
                           const ReportEnvironment& env)
{
    std::error_code ec;
    // With an error code the query does not throw for a missing or unreachable path; it answers
    // false, and the run ends here.
    if (!std::filesystem::is_regular_file(templateFile, ec)) {
        env.log.Error(Unit, "no template " + Utf8FromPath(templateFile) + "; no report written");
        return ReportOutcome::NoTemplate;
    }
    if (!std::filesystem::is_regular_file(env.measurementDb, ec)) {
        env.log.Error(Unit, "no database " + Utf8FromPath(env.measurementDb) + "; no report written");
        return ReportOutcome::NoDatabase;
    }

    // Read before the office starts: a report without the readings would
    // pass for one of this run, so then there is none, and the template
    // keeps what it holds.
    ReadingsBlocks blocks;
    try {
        blocks = ReadReadings(env.connections, env.measurementDb);
    } catch (const std::exception& e) {
        env.log.Error(Unit, "the readings of " + Utf8FromPath(env.measurementDb) + " cannot be read: " + e.what() +
                                "; no report written");
        return ReportOutcome::Failed;
    }
    for (const auto& warning : blocks.warnings)
        env.log.Warning(Unit, warning);

    // The time allowed starts after the database was read, so a slow query does not use it up. It
    // is one fixed point on a clock that ignores changes of the system time.
    const auto deadline = std::chrono::steady_clock::now() + env.deadline;
    const std::string name = Utf8FromPath(templateFile);
    std::string failure;
    bool refused = false;
    std::unique_ptr<Workbook> book;
    // Names the action under way, so that the handlers below can say where it broke off. Set it
    // before each new call that may throw.
    std::string step = "opening it in the office";
    try {
        book = env.office.Open(templateFile, deadline);
        // Written into, another sheet would lose its own content and the report would be bare.
        step = "reading the name of the first sheet";
        // A wrong sheet is not thrown but noted in refused, so the workbook still passes through
        // the common closing below.
        if (const std::string first = book->FirstSheetName(); first != ReportSheetName) {
            refused = true;
            failure = "its first sheet is \"" + first + "\", not the report's \"" + ReportSheetName + "\"";
        } else {
            step = "unprotecting the first sheet";
            if (book->FirstSheetProtected()) book->UnprotectFirstSheet(env.DataPassword);
            // Asked again because unprotecting may leave the sheet protected without throwing. In
            // that case nothing is written, yet the copy is made and the outcome is still Copied.
            if (!book->FirstSheetProtected()) {
                step = "writing the headers";
                for (const auto& h : ReportHeaders(env.params))
                    book->SetText(h.row, h.column, h.text);
                step = "writing the readings";
                WriteReadings(*book, blocks);
                step = "protecting the first sheet";
                // Protection comes back before the save, so the template on disk and the copy made
                // from it are both protected.
                book->ProtectFirstSheet(env.DataPassword);
                step = "saving the template";
                if (book->Modified()) book->Save();
            } else {
                env.log.Warning(Unit, "the first sheet stays protected; the template is copied unchanged");
            }
        }
    } catch (const NotAWorkbookError& e) {
        // This handler stands before the general one so that the case ends as BadTemplate and not
        // as Failed.
        refused = true;
        failure = e.what();
    } catch (const std::exception& e) {
        failure = step + ": " + e.what();
    } catch (...) {
        failure = step + ": unknown failure";
    }
    // The office ends whatever happened above; a failure here is a failure of the report.
    try {
        // There is no book when Open threw. Closing has its own try block because it must also run
        // after a failure above.
        if (book) book->Close();
    } catch (const std::exception& e) {
        // An earlier failure is kept, being nearer to the cause. A failure to close alone also
        // means Failed and no copy, even though the template may already be saved.
        if (failure.empty()) failure = std::string("ending the office: ") + e.what();
    } catch (...) {
        if (failure.empty()) failure = "ending the office: unknown failure";
    }
    book.reset();
    // Tested before the plain failure, because a refusal fills in failure as well and would
    // otherwise be returned as Failed.
    if (refused) {
        env.log.Error(Unit, "the template " + name + " is refused: " + failure + "; nothing written, no report made");
        return ReportOutcome::BadTemplate;
    }
    if (!failure.empty()) {
        env.log.Error(Unit, "report from " + name + ": " + failure + "; no copy made");
        return ReportOutcome::Failed;
    }
    // The office writes the file anew with the usual permissions; it holds the readings.
    std::filesystem::permissions(templateFile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 ec);
    // Failing to narrow the permissions costs a warning, not the report.
    if (ec) env.log.Warning(Unit, "cannot make " + name + " readable by its owner only: " + ec.message());
    // CopyToTarget has logged the cause itself. The template keeps the new readings even when the
    // copy fails.
    if (!CopyToTarget(templateFile, target, env.log)) return ReportOutcome::CopyFailed;
    env.log.Info(Unit, "written " + Utf8FromPath(target));
    return ReportOutcome::Copied;
}

}  // namespace driftsort
