/*
 * Plays batches of readings into the installed program over the bus and times each poll tick from
 * outside, against a writer process that commits the same batches to a database of its own. Play
 * does the work for both measurements: it prepares the two files, starts both processes, gives
 * each batch to the program and the writer in changing order, and checks the stored rows at the
 * end. The next tick is predicted from the last one, so the steps of a batch must keep their
 * order. MeasureOutside runs the processes directly, MeasureSlowDisk under strace, which delays
 * their sync calls.
 */
#include "OutsideBench.h"

#include <QProcess>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "BusProbe.h"
#include "CommandOutput.h"
#include "RawStore.h"
#include "Readings.h"
#include "StartedProgram.h"
#include "channel/CommandPoller.h"
#include "common/NumberText.h"
#include "store/Database.h"

namespace driftsort::bench {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Taken from the poller itself, so that the prediction of the next tick follows its interval.
constexpr auto Period = std::chrono::milliseconds(CommandPoller::IntervalMs);
// Pinging starts this long before the tick is due: Qt may fire a 500 ms
// timer up to 5% early.
constexpr auto Lead = 40ms;
// Between the bound's turn and the program's tick.
constexpr auto Gap = 10ms;
// The tag that opens a batch's text, by temperature index.
const char* const Tags[] = {"25", "45", "85"};
const char* const Columns[] = {"a", "b", "c"};

// A batch holds 16 readings, batches counting from 1: batch 2 covers h from 17 to 32, and for
// temperature 1 its text begins "45,2,".
std::string BatchText(int temperature, int batch)
{
    std::string text = std::string(Tags[temperature]) + "," + std::to_string(batch);
    for (std::int64_t h = std::int64_t{batch} * 16 - 15; h <= std::int64_t{batch} * 16; ++h)
        text += "," + ReadingText(temperature, h);
    return text;
}

// driftsort-bench-writer, answering one batch a line.
class Writer {
public:
    Writer(const OutsideOptions& o, const fs::path& db, const JournalSettings& journal, QStringList wrapper,
           const fs::path& errors)
    {
        QStringList arguments{QString::fromStdString(db.string()), QString::fromStdString(o.password),
                              QString::fromStdString(journal.journalMode), QString::fromStdString(journal.synchronous),
                              QString::fromStdString(NumberText(o.diffLimit))};
        const QString writer = QString::fromStdString(o.writer.string());
        // With a wrapper, its first entry is the program to start; the rest of it comes first
        // among the arguments, then the writer and the writer's own.
        if (wrapper.isEmpty()) {
            process_.setProgram(writer);
            process_.setArguments(arguments);
        } else {
            process_.setProgram(wrapper.takeFirst());
            process_.setArguments(wrapper << writer << arguments);
        }
        process_.setStandardErrorFile(QString::fromStdString(errors.string()));
        process_.start();
        // Waiting for "ready" keeps the writer's start out of the first batch's time.
        if (!process_.waitForStarted(10000) || Line() != "ready")
            throw std::runtime_error("driftsort-bench-writer did not start; see " + errors.string());
    }
    ~Writer()
    {
        // Only the process started here: it ends at the end of its input.
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // The milliseconds to the commit and to the end of the results query.
    std::pair<double, double> Batch(int temperature, int batch)
    {
        process_.write((std::to_string(temperature) + " " + std::to_string(batch) + "\n").c_str());
        // One line goes in and one comes back, so batches can't overlap. A timeout gives an empty
        // line, which fails to parse and throws.
        std::istringstream in(Line());
        double commit = 0, total = 0;
        if (!(in >> commit >> total)) throw std::runtime_error("driftsort-bench-writer failed a batch");
        return {commit, total};
    }

private:
    std::string Line()
    {
        // Each wait for more output may take 30 s; if none comes or the writer has ended, the line
        // is empty.
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(30000)) return {};
        return process_.readLine().trimmed().toStdString();
    }
    QProcess process_;
};

// What a run of batches gave.
struct Played {
    // A late tick adds to neither ingest nor tick, while commit and total get a value for every
    // batch, so the lists can differ in length.
    std::vector<double> ingest, tick, commit, total;
    int late = 0;  // ticks the probe could not time
    // Wall-clock time, because the stamps in the strace output that SyncsIn compares with it are
    // wall-clock too.
    std::chrono::system_clock::time_point from, to;
};

// How each process of a run is started: the wrapper for it, given the file
// its trace goes to.
using Wrap = std::function<QStringList(const fs::path& trace)>;

// The program's rows after the run: every batch played is stored.
void CheckStored(const fs::path& db, const std::string& password, int temperatures, int batches)
{
    auto conn = Database::Open(db, password, Access::ReadOnly);
    Statement s = conn->Prepare("SELECT h, a, b, c FROM xxx WHERE h <= " + std::to_string(16 * batches));
    int stored = 0;
    while (s.Step()) {
        const auto h = std::get<std::int64_t>(s.Column(0));
        // Column 0 is h, so temperature t is in column t + 1. Each match adds one: 2 batches at 3
        // temperatures must give 96.
        for (int t = 0; t < temperatures; ++t)
            stored += ValueText(s.Column(t + 1)) == ReadingText(t, h);
    }
    if (stored != 16 * batches * temperatures)
        throw std::runtime_error("the program stored " + std::to_string(stored) + " of the " +
                                 std::to_string(16 * batches * temperatures) + " readings played into " + db.string());
}

Played Play(const OutsideOptions& o, const std::string& name, const Wrap& wrap, int temperatures, int batches)
{
    const fs::path folder = o.work / name;
    fs::create_directories(folder);
    const fs::path programDb = o.install / "DData.mdb";
    // Beside the program's file: the engine syncs the folder as well.
    const fs::path boundDb = o.install / ("DData-bound-" + name + ".mdb");
    for (const fs::path& db : {programDb, boundDb}) {
        fs::copy_file(o.install / "DDatak.mdb", db, fs::copy_options::overwrite_existing);
        std::error_code ec;
        // A journal left from an earlier run belongs to the old contents, and the engine could
        // roll it back into the fresh copy. The error code is ignored because there is often none
        // to remove.
        fs::remove(db.string() + "-journal", ec);
    }
    // The bound commits as the program's own connection does.
    JournalSettings journal;
    {
        // The scope closes this connection before the writer opens the same file.
        auto db = Database::Open(boundDb, o.password, Access::ReadWrite);
        journal = ReadJournalSettings(db->Handle());
    }
    Writer writer(o, boundDb, journal, wrap(folder / "writer.trace"), folder / "writer.stderr");
    StartedProgram program(o.install / "DriftSort", {}, "DriftSort", folder / "DriftSort.stderr",
                           wrap(folder / "program.trace"));
    program.StartAndWait();
    BusProbe probe("dde.DriftSort");
    // TimeTick waits for the signal on this item, so it is asked for before the first batch.
    probe.StartAdvise("shua");
    probe.Poke("sss", "768," + NumberText(o.diffLimit) + ",25,-45,85");

    Played played;
    played.from = std::chrono::system_clock::now();
    std::optional<Clock::time_point> due;      // the next tick
    double ingestSoFar = 60, boundSoFar = 60;  // ms, until they are timed
    auto bound = [&](int t, int g) {
        const auto [commit, total] = writer.Batch(t, g);
        played.commit.push_back(commit);
        played.total.push_back(total);
        // The latest commit time tells how early the next bound has to start when it goes before
        // the tick.
        boundSoFar = commit;
    };
    int turn = 0;
    for (int t = 0; t < temperatures; ++t) {
        for (int g = 1; g <= batches; ++g, ++turn) {
            // The readings go first: the "1" on shua announces a batch that must already be there.
            probe.Poke("ddd", BatchText(t, g));
            probe.Poke("shua", "1");
            // The bound's turn comes just before the tick or just after it,
            // in turns, so that both meet the disk in the same state.
            const bool boundFirst = due && turn % 2;
            // Starts early enough to be done before the pings: with a last commit of 12 ms it
            // wakes 40 + 10 + 12 = 62 ms before the tick. The first batch has no predicted tick,
            // so its bound goes after.
            if (boundFirst) {
                std::this_thread::sleep_until(*due - Lead - Gap - std::chrono::microseconds(long(boundSoFar * 1000)));
                bound(t, g);
            }
            // Later batches begin pinging only shortly before the tick; the first pings at once,
            // since its tick may come at any moment.
            if (due) std::this_thread::sleep_until(*due - Lead);
            const auto timing = probe.TimeTick(Period * 10);
            if (timing.outcome == BusProbe::Outcome::NotTaken)
                throw std::runtime_error("the program did not take batch " + std::to_string(g) + "; see " +
                                         (o.install / "driftsort.log").string());
            Clock::time_point start = timing.tick.start, end = timing.tick.end;
            if (timing.outcome == BusProbe::Outcome::TooLate) {
                ++played.late;
                // The start was not seen, so it is estimated from the "0" and the last ingest
                // time: a "0" at 1000 ms after an ingest of 8 ms gives 992. The estimate only
                // schedules what follows and is not recorded as a sample.
                start = end = timing.tick.acknowledged - std::chrono::microseconds(long(ingestSoFar * 1000));
            } else {
                played.ingest.push_back(Ms(timing.tick.acknowledged - start));
                played.tick.push_back(Ms(end - start));
                ingestSoFar = played.ingest.back();
            }
            // Counted from this tick's own start, so that errors of prediction don't add up over
            // the batches.
            due = start + Period;
            if (!boundFirst) {
                // The gap lets the program finish its tick before the writer uses the disk.
                std::this_thread::sleep_until(end + Gap);
                bound(t, g);
            }
        }
    }
    played.to = std::chrono::system_clock::now();
    // Stopped before its file is read, so that the check sees the final state.
    program.Stop();
    CheckStored(programDb, o.password, temperatures, batches);
    if (played.late)
        std::cerr << "bench: " << name << ": " << played.late << " of " << temperatures * batches
                  << " ticks could not be timed (they began before the pings or were read late)\n";
    return played;
}

// The sync calls in a trace of strace -ttt between from and to.
int SyncsIn(const fs::path& trace, std::chrono::system_clock::time_point from, std::chrono::system_clock::time_point to)
{
    auto seconds = [](std::chrono::system_clock::time_point p) {
        return std::chrono::duration<double>(p.time_since_epoch()).count();
    };
    std::ifstream in(trace);
    int syncs = 0;
    for (std::string line; std::getline(in, line);) {
        // A line reads like "4242 1714558500.123456 fdatasync(7) = 0": process, seconds since the
        // epoch, call.
        std::istringstream fields(line);
        std::string pid, stamp, call;
        if (!(fields >> pid >> stamp >> call)) continue;
        // Only lines where a call begins match; the "resumed" line of an interrupted one does not,
        // so each call counts once.
        if (call.rfind("fdatasync(", 0) != 0 && call.rfind("fsync(", 0) != 0) continue;
        const double at = std::stod(stamp);
        // Syncs from the start and the end of the processes lie outside the two times and are left
        // out.
        syncs += at >= seconds(from) && at <= seconds(to);
    }
    return syncs;
}

}  // namespace

void MeasureOutside(const OutsideOptions& o, Figure& ingest, Figure& tick)
{
    CheckPrivateBus();
    // An empty wrapper starts both processes directly. One run serves both figures: the time to
    // the "0" against the commit, the whole tick against commit and results query.
    const Played p = Play(
        o, "outside", [](const fs::path&) { return QStringList(); }, 3, o.batchesPerTemperature);
    ingest.values = p.ingest;
    ingest.bounds = p.commit;
    tick.values = p.tick;
    tick.bounds = p.total;
}

Figure MeasureSlowDisk(const OutsideOptions& o)
{
    Figure f{"ingest-slow-disk", "ms", {}, {}, 1.1, {}};
    // A trial on "true": with -qq and the trace sent to /dev/null, output here means strace is
    // missing or may not trace, and the figure is skipped.
    const std::string check = CommandOutput("strace -f --seccomp-bpf -qq -e trace=fdatasync -o /dev/null true 2>&1");
    if (!check.empty()) {
        f.note = "strace cannot trace here: " + check.substr(0, check.find('\n'));
        return f;
    }
    CheckPrivateBus();
    // strace takes the delay in microseconds: 5 ms becomes 5000.
    const QString delay = QString::number(o.syncDelayMs * 1000);
    // Both processes get the same delays, so the ratio shows how many syncs each waits for. -f
    // covers their threads too, and --seccomp-bpf stops them only at the traced calls, leaving the
    // others near full speed.
    const Wrap slow = [&](const fs::path& trace) {
        return QStringList{"strace",
                           "-f",
                           "--seccomp-bpf",
                           "-qq",
                           "-ttt",
                           "-e",
                           "trace=fdatasync,fsync",
                           "-e",
                           "inject=fdatasync,fsync:delay_enter=" + delay,
                           "-o",
                           QString::fromStdString(trace.string())};
    };
    const Played p = Play(o, "slow-disk", slow, 1, o.slowDiskBatches);
    f.values = p.ingest;
    f.bounds = p.commit;
    const fs::path folder = o.work / "slow-disk";
    const int batches = o.slowDiskBatches;
    // Divided as double, so that 5 syncs in 2 batches show as 2.5.
    std::cerr << "bench: ingest-slow-disk: " << double(SyncsIn(folder / "program.trace", p.from, p.to)) / batches
              << " syncs a batch in the program, " << double(SyncsIn(folder / "writer.trace", p.from, p.to)) / batches
              << " in the bound, each delayed by " << o.syncDelayMs << " ms\n";
    return f;
}

}  // namespace driftsort::bench
