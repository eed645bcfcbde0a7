/*
 * Times one page printed through the program's print path against a bare job of the same text and
 * returns the paired samples as a Figure. MeasurePrint prepares the page and the font family once,
 * then runs pairs whose order flips each turn and waits for the CUPS queue to drain before every
 * job. When an output folder is set, the PDFs of the first pair are compared word by word, and a
 * difference throws instead of yielding a figure.
 */
#include "PrintBench.h"
#include "CommandOutput.h"

#include <cups/cups.h>

#include <QPrinterInfo>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <thread>

#include "bare/BarePrintPage.h"
#include "common/Log.h"
#include "reports/ComponentList.h"
#include "reports/ComponentListLabels.h"
#include "reports/qtprint/QtPrintJobs.h"
#include "reports/qtprint/SongFaces.h"

namespace driftsort::bench {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Jobs still queued or printing would share the machine with the next sample.
void WaitForIdleServer()
{
    const auto end = Clock::now() + std::chrono::seconds(60);
    for (;;) {
        cups_job_t* jobs = nullptr;
        // The null name and the 0 ask for the jobs of every printer and every user, so a job from
        // elsewhere holds up the wait as well.
        const int active = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
        cupsFreeJobs(active > 0 ? active : 0, jobs);
        if (active <= 0) return;
        if (Clock::now() > end) throw std::runtime_error("CUPS did not finish the benchmark's jobs in 60 s");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::set<fs::path> Pdfs(const fs::path& folder)
{
    std::set<fs::path> files;
    std::error_code ec;
    // With the error code passed in, a folder that cannot be opened gives an empty set rather than
    // an exception.
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ".pdf") files.insert(e.path());
    return files;
}

// Every word of the page with its box, as pdftotext places it.
std::vector<std::string> Words(const fs::path& pdf)
{
    std::vector<std::string> words;
    const std::string text = CommandOutput("pdftotext -bbox '" + pdf.string() + "' - 2>/dev/null");
    for (std::size_t at = 0; (at = text.find("<word ", at)) != std::string::npos;) {
        const auto end = text.find("</word>", at);
        if (end == std::string::npos) break;
        // The piece kept runs from the opening tag with its coordinates up to the closing tag, so
        // comparing two pieces compares both place and text.
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// Both jobs drew the same words at the same places, or the bound did other work.
void CheckSamePage(const fs::path& folder, const std::set<fs::path>& before, std::size_t lines)
{
    std::vector<fs::path> made;
    for (const auto& f : Pdfs(folder))
        if (!before.count(f)) made.push_back(f);
    // Exactly two new files are expected, which holds only right after the first pair; a later
    // call with the same earlier set would find more.
    if (made.size() != 2)
        throw std::runtime_error("expected the PDFs of 2 jobs in " + folder.string() + ", found " +
                                 std::to_string(made.size()));
    const auto a = Words(made[0]), b = Words(made[1]);
    // Two words are expected for each line, so 10 lines need 20 words. Without this test two pages
    // whose text could not be read would compare as equal.
    if (a.size() != 2 * lines) throw std::runtime_error(made[0].string() + " does not hold the page's labels");
    if (a != b)
        throw std::runtime_error("the bare QPrinter job printed another page than the program: " + made[0].string() +
                                 " and " + made[1].string());
}

}  // namespace

Figure MeasurePrint(const PrintOptions& o)
{
    Figure f{"print", "ms", {}, {}, 1.2, {}};
    if (QPrinterInfo::defaultPrinter().isNull()) {
        // The values stay empty, which is what marks a figure as skipped; the note is printed in
        // their place.
        f.note = "no default printer (./x bench starts a private CUPS server)";
        return f;
    }
    std::vector<Value> h;
    for (std::int64_t n = 1; n <= LabelsPerPage; ++n)
        h.emplace_back(n);
    const std::string page = ListPages(h, ListKind::Fail).at(0);
    const auto lines = PageLines(page);

    NullLog log;
    QtPrintJobs printers(log);
    // The face the program maps "宋体" to, so that both draw with it.
    SongFaces faces(log);
    const QString family = faces.Family("宋体");

    const char* out = std::getenv("DRIFTSORT_PRINT_OUT");
    const fs::path folder = out && *out ? fs::path(out) : fs::path();
    std::set<fs::path> before = folder.empty() ? std::set<fs::path>() : Pdfs(folder);
    // Without a folder there is nothing to compare, so the check counts as done from the start.
    bool checked = folder.empty();

    auto program = [&] {
        const auto start = Clock::now();
        PrintListPage(printers, page, "DriftSort bench: the program's page");
        return Ms(Clock::now() - start);
    };
    auto bound = [&] {
        const auto start = Clock::now();
        BarePrintPage(family, 20, lines, "DriftSort bench: the bare page");
        return Ms(Clock::now() - start);
    };
    auto pairOf = [&](int i, bool timed) {
        WaitForIdleServer();
        double v = 0, b = 0;
        // Odd turns run the bound first, so a drift in the machine's speed or a gain from running
        // second falls on both sides alike.
        if (i % 2) {
            b = bound();
            WaitForIdleServer();
            v = program();
        } else {
            v = program();
            WaitForIdleServer();
            b = bound();
        }
        if (timed) {
            f.values.push_back(v);
            f.bounds.push_back(b);
        }
        if (!checked) {
            // The second job of the pair may still be in the queue, and its PDF is needed
            // complete.
            WaitForIdleServer();
            CheckSamePage(folder, before, lines.size());
            checked = true;
        }
    };
    if (o.warmUp) pairOf(0, false);
    for (int i = 0; i < o.runs; ++i)
        pairOf(i, true);
    // The last job must be done too, or it would load the machine during whatever is measured
    // next.
    WaitForIdleServer();
    return f;
}

}  // namespace driftsort::bench
