/*
 * Draws a list into a PDF inside the day folder of the report folder. KeepListCopy makes that
 * folder, has FreeName pick an unused name built from the time and the list kind, then opens a job
 * on the writer and passes the pages to DrawListPage. The path is returned after End, so a throw
 * on the way leaves the caller without one.
 */
#include "reports/ComponentListCopy.h"

#include <stdexcept>
#include <system_error>

#include "common/Clock.h"
#include "common/PathText.h"
#include "reports/ComponentList.h"
#include "reports/PrintJob.h"
#include "reports/ReportLayout.h"

namespace driftsort {

namespace {

std::filesystem::path FreeName(const std::filesystem::path& folder, const std::string& name)
{
    // Cutting four bytes relies on a name that ends in ".pdf", as both results of ListCopyFileName
    // do.
    const auto stem = name.substr(0, name.size() - 4);  // without ".pdf"
    std::error_code ec;
    for (int n = 1; n < 1000; ++n) {
        // Round 1 tries the name itself, round 2 "..._Fail-2.pdf"; with 999 names taken the
        // function throws.
        auto candidate = folder / PathFromUtf8(n == 1 ? name : stem + "-" + std::to_string(n) + ".pdf");
        if (!std::filesystem::exists(candidate, ec)) return candidate;
    }
    throw std::runtime_error("no free name for " + name + " in " + Utf8FromPath(folder));
}

}  // namespace

std::string ListCopyFileName(const LocalTime& t, ListKind kind)
{
    return TimeOfDayName(t) + (kind == ListKind::Fail ? "_Fail.pdf" : "_Pass.pdf");
}

std::filesystem::path KeepListCopy(const std::vector<std::string>& pages, ListKind kind,
                                   const std::filesystem::path& reportFolder, const LocalTime& now,
                                   ListCopyWriter& writer)
{
    if (reportFolder.empty()) throw std::runtime_error("there is no report folder (the start-up step failed)");
    const auto dayFolder = reportFolder / PathFromUtf8(DayFolderName(now));
    std::error_code ec;
    if (!std::filesystem::is_directory(dayFolder, ec)) {
        std::filesystem::create_directory(dayFolder, ec);
        if (ec) throw std::runtime_error("cannot make " + Utf8FromPath(dayFolder) + ": " + ec.message());
    }
    const auto file = FreeName(dayFolder, ListCopyFileName(now, kind));
    auto job = writer.BeginFileJob(file, Utf8FromPath(file.filename()));
    bool first = true;
    for (const auto& page : pages) {
        if (page.empty()) continue;
        // The break comes before a page, not after it: the texts "", A, "", B give A, one break,
        // B, with no blank sheet around them.
        if (!first) job->NewPage();
        first = false;
        DrawListPage(*job, page);
    }
    job->End();
    return file;
}

}  // namespace driftsort
