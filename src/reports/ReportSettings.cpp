/*
 * Takes the report's deadline from installation.ini in the given folder; a missing or empty key
 * keeps the default silently, while an unusable value keeps it and adds a warning.
 */
#include "reports/ReportSettings.h"

#include "common/Conversions.h"
#include "common/ProfileFile.h"

namespace driftsort {

ReportSettings LoadReportSettings(const std::filesystem::path& exeFolder)
{
    ReportSettings s;
    s.deadline = std::chrono::seconds(DefaultDeadlineSeconds);
    const ProfileFile ini(exeFolder / "installation.ini");
    if (auto deadline = ini.Read("report", "Deadline"); deadline && !deadline->empty()) {
        const auto seconds = ParseInteger(*deadline);
        // Deadline=0 and Deadline=-5 parse but fail here, so 120 seconds stay.
        if (seconds && *seconds > 0)
            s.deadline = std::chrono::seconds(*seconds);
        else
            s.warnings.push_back("[report] Deadline=" + *deadline + " is not a positive number of seconds; using " +
                                 std::to_string(DefaultDeadlineSeconds));
    }
    return s;
}

}  // namespace driftsort
