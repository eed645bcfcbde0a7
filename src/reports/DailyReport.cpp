/*
 * Makes one automatic report from what ReportContext holds. MakeDayFolder settles where it goes,
 * and without a folder the run ends as Skipped. Otherwise the target name is built and
 * ExportReport fills and copies the template.
 */
#include "reports/DailyReport.h"

#include <system_error>

#include "common/Clock.h"
#include "common/InstallationFiles.h"
#include "common/Log.h"
#include "common/PathText.h"
#include "reports/ReportLayout.h"

namespace driftsort {

std::optional<std::filesystem::path> MakeDayFolder(const std::filesystem::path& ReportFolder, const LocalTime& now,
                                                   Log& log)
{
    // Without it the day folder would land at the root of the drive.
    if (ReportFolder.empty()) {
        log.Error("report", "no report folder (the start-up sequence did not set it); no report written");
        return std::nullopt;
    }
    const auto dayFolder = ReportFolder / PathFromUtf8(DayFolderName(now));
    std::error_code ec;
    if (!std::filesystem::is_directory(dayFolder, ec)) {
        std::filesystem::create_directory(dayFolder, ec);
        // The second look catches a path that exists but is no folder. It clears ec when the query
        // itself succeeds, and the message then falls back to "not a folder".
        if (ec || !std::filesystem::is_directory(dayFolder, ec)) {
            log.Error("report", "cannot make the day folder " + Utf8FromPath(dayFolder) + ": " +
                                    (ec ? ec.message() : std::string("not a folder")) + "; no report written");
            return std::nullopt;
        }
    }
    return dayFolder;
}

DailyReport ExportDailyReport(const ReportContext& c)
{
    // One reading of the clock serves both names, so around midnight the folder cannot get one day
    // and the file the time of another.
    const LocalTime now = c.clock.Now();
    const auto dayFolder = MakeDayFolder(c.ReportFolder, now, c.log);
    if (!dayFolder) return {ReportOutcome::Skipped, {}};
    const auto target = *dayFolder / PathFromUtf8(ReportFileName(now, c.params.MaxComponent));
    const ReportEnvironment env{c.params,   c.DataPassword, c.exeFolder / MeasurementDb, c.connections, c.office,
                                c.deadline, c.log};
    // The target is returned with any outcome of ExportReport, so a path here does not prove that
    // a file was written.
    return {ExportReport(c.exeFolder / ReportTemplate, target, env), target};
}

}  // namespace driftsort
