/*
 * Times one poll tick of the program's own objects against the same rows written and queried
 * directly on a second database. MeasureTicks makes both databases from one blank file, wires up
 * the objects, then for each batch runs a program turn and a bound turn. The program turn pokes
 * the channel items, calls the poller's timer method and runs the pending events, while
 * CommitWatch notes when the commit finished. The bound turn commits the same readings through
 * RawStore and runs the results query. Each turn checks its result and throws if it is wrong, so a
 * figure holds only batches that were really stored.
 */
#include "TickBench.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <chrono>
#include <iostream>
#include <stdexcept>

#include "RawStore.h"
#include "Readings.h"
#include "channel/BatchIngestion.h"
#include "channel/CommandActions.h"
#include "channel/CommandPoller.h"
#include "channel/ConversationItems.h"
#include "common/Clock.h"
#include "common/FileLog.h"
#include "common/NumberText.h"
#include "common/WorkingParameters.h"
#include "store/BlankDatabase.h"
#include "store/DatabaseConnections.h"
#include "store/QueryTexts.h"
#include "store/ResultsDataset.h"
#include "store/SqlDialect.h"
#include "ui/TForm1.h"
#include "ui/qt/FormConnections.h"
#include "ui/qt/QtAppControl.h"
#include "ui/qt/QtTrayIcon.h"
#include "ui/qt/ResultsWindow.h"

namespace driftsort::bench {

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Both arrays are indexed by the same temperature number: 0 sends tag 25 and is checked in column
// a. A change of order in one needs the same change in the other.
const char* const Tags[] = {"25", "45", "85"};
const char* const Columns[] = {"a", "b", "c"};

// Code 1 as the program performs it; the other codes are not measured here.
class BatchActions final : public CommandActions, public GridTitler {
public:
    BatchActions(ConversationItems& items, ChannelLists& lists, WorkingParameters& params, ResultsDataset& dataset,
                 TForm1& form)
        : items_(items), lists_(lists), params_(params), dataset_(dataset), form_(form)
    {
    }
    void IngestBatch() override { driftsort::IngestBatch(items_, lists_, params_, dataset_, *this); }
    void RetitleGrid(const WorkingParameters& p) override { form_.RetitleGrid(p); }
    void ResetDatabase() override { Unmeasured(); }
    void ReopenResults() override { Unmeasured(); }
    void ShowResults() override { Unmeasured(); }
    void HideResults() override { Unmeasured(); }
    void ExportDailyReport() override { Unmeasured(); }
    void PrintComponentList(const std::string&) override { Unmeasured(); }
    void ReleaseResults() override { Unmeasured(); }
    void NotifyHostShutdown() override { Unmeasured(); }
    void Wait(int) override { Unmeasured(); }
    void RequestTermination() override { Unmeasured(); }

private:
    // Throws instead of returning quietly, so a command other than code 1 does not look like work
    // that was done.
    [[noreturn]] static void Unmeasured() { throw NotAvailable("not part of the benchmark"); }
    ConversationItems& items_;
    ChannelLists& lists_;
    WorkingParameters& params_;
    ResultsDataset& dataset_;
    TForm1& form_;
};

// Notes when a transaction ends on the connection: an explicit COMMIT, or a
// write in autocommit mode. The profile event comes when the statement has
// finished, so after the commit's fsync.
struct CommitWatch {
    sqlite3* db = nullptr;
    int commits = 0;
    int wanted = 1;  // a batch is one commit
    Clock::time_point reached{};

    // Skips leading blanks and compares without regard to case; SQLite takes END as another word
    // for COMMIT. A null text gives false.
    static bool IsCommit(const char* sql)
    {
        while (sql && (*sql == ' ' || *sql == '\n' || *sql == '\t'))
            ++sql;
        return sql && (sqlite3_strnicmp(sql, "COMMIT", 6) == 0 || sqlite3_strnicmp(sql, "END", 3) == 0);
    }
    static int Traced(unsigned, void* context, void* p, void*)
    {
        auto* self = static_cast<CommitWatch*>(context);
        auto* stmt = static_cast<sqlite3_stmt*>(p);
        // SQLite reports COMMIT as a read-only statement, so it has to be known by its text. A
        // write counts only in autocommit mode: an INSERT between BEGIN and COMMIT is passed over,
        // and that transaction adds one in all.
        const bool ended =
            IsCommit(sqlite3_sql(stmt)) || (!sqlite3_stmt_readonly(stmt) && sqlite3_get_autocommit(self->db));
        // The time is kept at the wanted commit only. Later commits still raise the count, which
        // is how MeasureTicks notices a batch stored in more than one.
        if (ended && ++self->commits == self->wanted) self->reached = Clock::now();
        return 0;
    }
    // Starts a new count for one batch. The handle is passed in each time because the connection
    // may be another one by then; the callback is taken off the former handle so that it cannot
    // add to this count.
    void Watch(sqlite3* handle)
    {
        if (db && db != handle) sqlite3_trace_v2(db, 0, nullptr, nullptr);
        db = handle;
        commits = 0;
        sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, &CommitWatch::Traced, this);
    }
    ~CommitWatch()
    {
        if (db) sqlite3_trace_v2(db, 0, nullptr, nullptr);
    }
};

// Builds the text poked as ddd: tag, batch number, then 16 readings in rising component order.
// Batch 2 of temperature 0 gives "25,2," and the readings of components 17 (32 - 15) to 32 (32 -
// 0).
std::string BatchText(int temperature, int batch)
{
    std::string text = std::string(Tags[temperature]) + "," + std::to_string(batch);
    for (int n = 15; n >= 0; --n)
        text += "," + ReadingText(temperature, std::int64_t{batch} * 16 - n);
    return text;
}

// The same components and readings as BatchText, as numbers for the raw store. The two loops must
// stay alike, or the two sides would store different data.
std::vector<std::pair<std::int64_t, double>> BatchRows(int temperature, int batch)
{
    std::vector<std::pair<std::int64_t, double>> rows;
    for (int n = 15; n >= 0; --n) {
        const std::int64_t h = std::int64_t{batch} * 16 - n;
        rows.emplace_back(h, Reading(temperature, h));
    }
    return rows;
}

// Events already posted are delivered first, then whatever else is waiting is handled, without
// blocking for new events.
void RunPendingEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

}  // namespace

void MeasureTicks(const TickOptions& o, Figure& ingest, Figure& tick)
{
    namespace fs = std::filesystem;
    const fs::path blank = o.work / "DDatak.mdb";
    const fs::path programDb = o.work / "program" / "DData.mdb";
    const fs::path boundDb = o.work / "bound" / "DData.mdb";
    fs::create_directories(programDb.parent_path());
    fs::create_directories(boundDb.parent_path());
    // 768 components are 48 batches of 16, the default for each temperature. More batches than
    // that would go past the last component.
    MakeBlankDatabase(blank, o.password, 768);
    fs::copy_file(blank, programDb, fs::copy_options::overwrite_existing);
    fs::copy_file(blank, boundDb, fs::copy_options::overwrite_existing);

    // The objects of the program's entry, the window hidden as it is for a run.
    const SystemClock clock;
    FileLog log(o.work / "driftsort.log", clock, 1024 * 1024, false);
    // The objects below hold references to those above them, and locals are destroyed in reverse
    // order, so the order of these declarations matters.
    DatabaseConnections connections(o.password);
    connections.SetLog(log);
    ResultsDataset ADOQuery1(connections);
    ResultsWindow window(ADOQuery1);
    QtTrayIcon tray;
    QtAppControl control;
    TForm1 form(ADOQuery1, window, tray, control, log);
    FormConnections formConnections(window, tray, form);
    WorkingParameters params;
    params.DiffLimit = o.diffLimit;
    ChannelLists lists;
    ConversationItems items;
    BatchActions actions(items, lists, params, ADOQuery1, form);
    CommandPoller poller(items, actions, log);

    // The start-up sequence's steps for the results and the grid.
    ADOQuery1.SetConnection(programDb);
    ADOQuery1.SetQueryText(BuildResultsSql(params.DiffLimit));
    ADOQuery1.Open();
    window.SetColumnWidth(4, 120);
    window.SetColumnWidth(5, 120);
    form.RetitleGrid(params);
    // Work left over from opening the results and titling the grid is done here, so that the first
    // measured tick does not pay for it.
    RunPendingEvents();

    // Read from the program's own connection and handed to RawStore: a different journal or
    // synchronous mode would change the cost of a commit and make the bound unfair.
    const JournalSettings journal = ReadJournalSettings(connections.Get(programDb).Handle());
    std::cerr << "bench: the program commits with journal_mode " << journal.journalMode << ", synchronous "
              << journal.synchronous << "; the bound does the same\n";
    RawStore raw(boundDb, o.password, journal);
    const std::string rawSql = ExpandSelectAliases(BuildResultsSql(o.diffLimit));
    const std::string sss = "768," + NumberText(o.diffLimit) + ",25,-45,85";
    // Declared after connections, so it takes its callback off before that object is destroyed.
    CommitWatch watch;

    // Runs on across temperatures, unlike g, so turns keep alternating; with the default 48
    // batches it goes from 0 to 143.
    int pair = 0;
    for (int t = 0; t < 3; ++t) {
        for (int g = 1; g <= o.batchesPerTemperature; ++g, ++pair) {
            auto program = [&] {
                // The items are filled and the watch set before the clock starts, so neither
                // counts towards the tick.
                items.Poke("ff", "sss", "CF_TEXT", sss);
                items.Poke("ff", "ddd", "CF_TEXT", BatchText(t, g));
                items.Poke("ff", "shua", "CF_TEXT", "1");
                watch.Watch(connections.Get(programDb).Handle());
                const auto start = Clock::now();
                poller.Timer1Timer();
                RunPendingEvents();
                const auto end = Clock::now();
                // The tick must have set shua back from 1 to 0 and made exactly one commit.
                // Without that, reached could be a time from an earlier batch.
                if (watch.commits != 1 || items.Text("shua") != "0")
                    throw std::runtime_error("batch " + std::to_string(g) + " was not stored in one commit (" +
                                             std::to_string(watch.commits) + " commits); see " +
                                             (o.work / "driftsort.log").string());
                // The batch's highest component, 48 for batch 3. Finding the cursor there with the
                // new reading shows that the dataset was reopened on the stored data.
                const std::int64_t last = std::int64_t{g} * 16;
                if (ADOQuery1.FieldText("h") != std::to_string(last) ||
                    ADOQuery1.FieldText(Columns[t]) != ReadingText(t, last))
                    throw std::runtime_error("the cursor is not on component " + std::to_string(last) +
                                             " with its reading after the batch");
                // Both figures start at the same moment: ingest ends with the commit, tick also
                // takes in the rest of the timer method and the events after it.
                ingest.values.push_back(Ms(watch.reached - start));
                tick.values.push_back(Ms(end - start));
            };
            auto bound = [&] {
                // Built before the clock starts, as the program's text is.
                const auto rows = BatchRows(t, g);
                const auto start = Clock::now();
                raw.CommitRows(Columns[t], rows);
                const auto committed = Clock::now();
                // The blank database has all 768 components from the start, so the query returns
                // that many rows however few batches are stored.
                if (raw.Query(rawSql) != 768) throw std::runtime_error("the raw results query lost rows");
                const auto end = Clock::now();
                ingest.bounds.push_back(Ms(committed - start));
                tick.bounds.push_back(Ms(end - start));
            };
            // Turns swap each time, so that neither side always follows the other.
            if (pair % 2) {
                bound();
                program();
            } else {
                program();
                bound();
            }
        }
    }
}

}  // namespace driftsort::bench
