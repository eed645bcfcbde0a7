#include "reports/ComponentList.h"

#include <exception>
#include <stdexcept>
#include <vector>

#include "common/Clock.h"
#include "common/Log.h"
#include "common/PathText.h"
#include "reports/ComponentListCopy.h"
#include "reports/ComponentListLabels.h"
#include "reports/PrintJob.h"
#include "reports/PrintJobFollower.h"
#include "store/QueryTexts.h"
#include "store/ResultsDataset.h"

namespace driftsort {

namespace {

constexpr const char* Unit = "component list";
constexpr const char* FontName = "宋体";
constexpr int FontPoints = 20;

std::string Counted(int n, const char* thing) { return std::to_string(n) + " " + thing + (n == 1 ? "" : "s"); }

// The selection's h column; the private dataset is gone when this returns,
// also after a failure, so the file is not held while the printer works.
std::vector<Value> SelectComponents(ListKind kind, const ComponentListContext& c)
{
    ResultsDataset query(c.connections);
    query.Close();
    query.SetConnection(c.measurementDb);
    query.SetQueryText(kind == ListKind::Fail ? BuildFailListSql(c.DiffLimit) : BuildPassListSql(c.DiffLimit));
    query.Open();
    std::vector<Value> h;
    const int column = query.FieldIndex("h");
    if (column < 0) throw DatabaseError("the list selection gave no column h");
    // An empty first h stops the list as no rows do.
    if (query.RecordCount() <= 0 || IsNull(query.ValueAt(0, column))) return h;
    for (int i = 0; i < query.RecordCount(); ++i)
        h.push_back(query.ValueAt(i, column));
    return h;
}

}  // namespace

ListPageLayout DrawListPage(PrintJob& job, const std::string& pageText)
{
    job.SetFont(FontName, FontPoints);
    const auto layout = LayOutListPage(job.Area(), job.TextHeight(pageText), LabelsPerPage);
    const auto lines = PageLines(pageText);
    for (std::size_t n = 0; n < lines.size(); ++n)
        job.TextOut(0, int(n) * layout.pitch, lines[n]);
    return layout;
}

PrintedPage PrintListPage(PrintService& printer, const std::string& pageText, const std::string& documentName)
{
    auto job = printer.BeginPrinterJob(documentName);
    try {
        PrintedPage page{DrawListPage(*job, pageText), {}};
        job->End();
        page.queued = job->Queued();
        return page;
    } catch (...) {
        job->Abort();
        throw;
    }
}

ComponentListOutcome PrintComponentList(const std::string& verdict, const ComponentListContext& c)
{
    const auto kind = ListKindOf(verdict);
    if (!kind) throw std::invalid_argument("there is no list of components with the verdict \"" + verdict + "\"");
    const char* name = *kind == ListKind::Fail ? "fail list" : "pass list";

    ComponentListOutcome outcome;
    const auto h = SelectComponents(*kind, c);
    outcome.rows = int(h.size());
    const auto pages = ListPages(h, *kind);
    std::vector<std::size_t> printed;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        if (pages[p].empty()) continue;
        printed.push_back(p);
        outcome.labels += int(pages[p].size()) / LabelLength;
    }
    if (outcome.labels < outcome.rows)
        c.log.Warning(Unit, std::string(name) + ": " + std::to_string(outcome.rows - outcome.labels) +
                                " rows have no component number 1 … 768 and give no label");
    if (printed.empty()) {
        c.log.Info(Unit, std::string(name) + ": no components; nothing printed");
        return outcome;
    }

    if (!c.listCopies) {
        c.log.Warning(Unit, std::string(name) + ": no copy kept: list copies are not available on this platform");
    } else {
        try {
            outcome.copy = KeepListCopy(pages, *kind, c.ReportFolder, c.clock.Now(), *c.listCopies);
        } catch (const std::exception& e) {
            c.log.Error(Unit, std::string(name) + ": no copy kept: " + e.what());
        }
    }
    if (!c.printer) {
        c.log.Warning(Unit, std::string(name) + ": not printed: printing is not available on this platform" +
                                (outcome.copy.empty() ? std::string() : "; copy " + Utf8FromPath(outcome.copy)));
        return outcome;
    }

    bool noted = false;
    std::string queue;
    for (std::size_t p : printed) {
        const std::string page =
            std::string(name) + ", page " + std::to_string(p + 1) + " of " + std::to_string(pages.size());
        const std::string document = std::string("DriftSort ") + name + " page " + std::to_string(p + 1);
        PrintedPage sent;
        try {
            sent = PrintListPage(*c.printer, pages[p], document);
        } catch (const std::exception& e) {
            throw PrintError(page + ": " + e.what() + " (" + Counted(outcome.jobs, "job") + " sent before)");
        }
        ++outcome.jobs;
        if (sent.layout.reduced && !noted) {
            c.log.Info(Unit, std::string(name) + ": " + ReducedPitchNote(sent.layout, LabelsPerPage));
            noted = true;
        }
        if (queue.empty()) queue = sent.queued.printer;
        if (!c.follower) continue;
        if (sent.queued.id == 0)
            c.log.Warning(Unit, page + ": the printer's queue gave no job number; whether it prints is not followed");
        else
            c.follower->Follow({sent.queued, page, outcome.copy});
    }
    c.log.Info(Unit, std::string(name) + ": " + Counted(outcome.labels, "label") + " in " +
                         Counted(outcome.jobs, "job") + " sent" +
                         (queue.empty() ? std::string() : " to the printer " + queue) +
                         (outcome.copy.empty() ? std::string() : "; copy " + Utf8FromPath(outcome.copy)));
    return outcome;
}

}  // namespace driftsort
