/*
 * Measures how long a kept run takes to reach a PostgreSQL server, against psql copying the same
 * rows, and how long many stations take when they upload at once, against one alone. MeasureFleet
 * works in a scratch database that it creates through "postgres" and drops at the end, and makes
 * one run file that it copies under a new name for each upload. UploadRound goes the whole way
 * from file to server, while Together starts from a record already read. Each upload needs a
 * station and file name not yet stored, because a run that is not stored fails the benchmark.
 */
#include "FleetBench.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "Readings.h"
#include "fleet/FleetStore.h"
#include "fleet/RunRecord.h"
#include "fleet/pq/PqSession.h"
#include "store/BlankDatabase.h"
#include "store/Database.h"
#include "store/DatabaseConnections.h"
#include "store/RunFiles.h"

extern char** environ;

namespace driftsort::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Used for the run file and for the psql script, so that both sides carry the same number of rows.
constexpr int Components = 768;
// Stays false; at namespace scope it outlives the sessions that are given it.
const std::atomic<bool> never{false};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Unset and empty look the same to the caller, and MeasureFleet takes either as having no server.
std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The connection string leaves its values unquoted, so they must hold no spaces. The password is
// not part of it: the session gets the file that holds it.
struct Server {
    std::string socket, port, user;
    fs::path passwordFile;
    std::string ConnInfo(const std::string& db) const
    {
        return "host=" + socket + " port=" + port + " dbname=" + db + " user=" + user;
    }
    PqSession Session(const std::string& db) const { return PqSession({ConnInfo(db), passwordFile, "bench"}, never); }
};

// A kept run of the benchmark's fixed readings, as code 2 leaves one.
void MakeRun(const fs::path& file, const std::string& password)
{
    MakeBlankDatabase(file, password, Components);
    auto db = Database::Open(file, password, Access::ReadWrite);
    // One transaction around all updates, so that there is one commit and not 768.
    db->Execute("BEGIN");
    for (std::int64_t h = 1; h <= Components; ++h) {
        // UPDATE adds no rows; it fills those that MakeBlankDatabase left for h from 1 to 768.
        Statement s = db->Prepare("UPDATE xxx SET a = ?, b = ?, c = ? WHERE h = ?");
        for (int t = 0; t < 3; ++t)
            s.Bind(t + 1, Reading(t, h));
        s.Bind(4, h);
        s.Step();
    }
    db->Execute("COMMIT");
    auto ini = file;
    ini.replace_extension(".ini");
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is copied beside each run.
    std::ofstream(ini) << RunParametersText(WorkingParameters{25, -45, 85, 768, 11.2});
}

// What psql is given: the same run and rows, with a run id of its own choosing so
// that COPY can carry it.
void WritePsqlScript(const fs::path& script, long long id, const std::string& name)
{
    std::ofstream out(script);
    out << "BEGIN;\nINSERT INTO driftsort.run (id, station, file, run_time, max_component, diff_limit, room_temp, "
           "low_temp, high_temp, components) OVERRIDING SYSTEM VALUE VALUES ("
        << id << ", 'psql', '" << name << "', '2024-05-01 10:15:00', 768, 11.2, 25, -45, 85, " << Components
        << ");\nCOPY driftsort.component (run_id, h, a, b, c) FROM STDIN;\n";
    // Tab-separated columns are COPY's default text format.
    for (std::int64_t h = 1; h <= Components; ++h)
        out << id << '\t' << h << '\t' << FloatText(Reading(0, h)) << '\t' << FloatText(Reading(1, h)) << '\t'
            << FloatText(Reading(2, h)) << '\n';
    // A line with only a backslash and a dot ends the COPY data; what follows is SQL again.
    out << "\\.\nCOMMIT;\n";
}

// psql from its start to its end, reading script.
double RunPsql(const Server& server, const std::string& db, const fs::path& script, const fs::path& passfile)
{
    // -X keeps a user's own psqlrc out of the timing. Without ON_ERROR_STOP psql would go on after
    // a failed statement and could still exit with 0.
    std::vector<std::string> argv{"psql",      "-X",          "-q", "-v",        "ON_ERROR_STOP=1",
                                  "-h",        server.socket, "-p", server.port, "-U",
                                  server.user, "-d",          db,   "-f",        script.string()};
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
        envText.push_back(*e);
    envText.push_back("PGPASSFILE=" + passfile.string());
    // Filled only once envText is complete: a later push_back could move the strings and leave
    // these pointers dangling.
    std::vector<char*> envp;
    for (auto& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is dropped; psql's error messages still show.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Starting the process is part of the bound, as connecting is part of the upload.
    const auto start = Clock::now();
    pid_t pid = 0;
    // posix_spawnp returns the error number itself and looks psql up in PATH.
    const int rc = posix_spawnp(&pid, "psql", &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start psql");
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = Clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("psql failed on " + script.string());
    return Ms(end - start);
}

// One round of the upload thread for one new run, as FleetUploader runs it:
// connect, the schema's version, the station's runs, the run read from its
// file and sent, disconnect.
double UploadRound(const Server& server, const std::string& db, DatabaseConnections& connections,
                   const ArchivedRun& run, const std::string& station)
{
    // The clock covers reading the run from its file as well as the server's part.
    const auto start = Clock::now();
    PqSession session = server.Session(db);
    session.Open();
    UpgradeFleetSchema(session);
    const auto held = RunsOnServer(session, station);
    // A run already held would make the round shorter than a real upload, so it is an error and
    // not a sample.
    if (held.count(RunName(run))) throw std::runtime_error(RunName(run) + " is there already");
    std::vector<std::string> warnings;
    const RunRecord record = ReadKeptRun(connections, run, station, warnings);
    if (!SendRun(session, record)) throw std::runtime_error(record.file + " was not stored");
    session.Close();
    return Ms(Clock::now() - start);
}

// Stations that each send one run at the same moment, each on a connection of
// its own, the runs read beforehand (on a real station that is its own
// computer's work). The time until the last is stored, and each one's.
double Together(const Server& server, const std::string& db, const RunRecord& base, int stations, int round,
                std::vector<double>* each)
{
    // One place more than there are stations, for this thread: with 100 stations the barrier opens
    // at the 101st arrival, once all threads exist.
    std::barrier start(stations + 1);
    std::vector<double> times(static_cast<std::size_t>(stations), 0.0);
    // Each thread writes only its own slot of times and errors, so no lock is needed. An exception
    // must not leave a thread, so its text is kept here and thrown after the join.
    std::vector<std::string> errors(static_cast<std::size_t>(stations));
    std::vector<std::thread> threads;
    for (int s = 0; s < stations; ++s) {
        threads.emplace_back([&, s] {
            RunRecord record = base;
            record.station = "station-" + std::to_string(s);
            // The round makes the run new to the server, the station keeps it apart from the
            // others of the same round.
            record.file = "round-" + std::to_string(round) + ".mdb";
            start.arrive_and_wait();
            const auto t0 = Clock::now();
            try {
                PqSession session = server.Session(db);
                session.Open();
                UpgradeFleetSchema(session);
                RunsOnServer(session, record.station);
                if (!SendRun(session, record)) errors[std::size_t(s)] = "not stored";
                session.Close();
            } catch (const std::exception& e) {
                errors[std::size_t(s)] = e.what();
            }
            times[std::size_t(s)] = Ms(Clock::now() - t0);
        });
    }
    start.arrive_and_wait();
    const auto t0 = Clock::now();
    for (auto& t : threads)
        t.join();
    const double all = Ms(Clock::now() - t0);
    // Thrown only after every thread is joined, since destroying a joinable std::thread ends the
    // process.
    for (const auto& e : errors)
        if (!e.empty()) throw std::runtime_error("a station's upload failed: " + e);
    // Added to what is there: 3 rounds of 100 stations leave 300 times.
    if (each) each->insert(each->end(), times.begin(), times.end());
    return all;
}

}  // namespace

std::vector<Figure> MeasureFleet(const FleetOptions& o)
{
    // Only this figure has a target; the one for many stations is reported without a limit.
    Figure upload{"fleet-upload", "ms", {}, {}, 1.5, {}};
    Figure many{"fleet-" + std::to_string(o.stations), "ms", {}, {}, std::nullopt, {}};
    const Server server{Env("DRIFTSORT_PG_SOCKET"), Env("DRIFTSORT_PG_PORT"), Env("DRIFTSORT_PG_USER"),
                        Env("DRIFTSORT_PG_PASSWORD_FILE")};
    if (server.socket.empty() || server.port.empty() || server.user.empty() || server.passwordFile.empty()) {
        upload.note = many.note = "needs the fleet server of ./x bench (DRIFTSORT_PG_*)";
        return {upload, many};
    }
    fs::create_directories(o.work / "runs");
    // The process id keeps benchmarks running at the same time apart; the DROP below clears what
    // an earlier process with the same id left.
    const std::string db = "driftsort_bench_" + std::to_string(::getpid());
    {
        PqSession admin = server.Session("postgres");
        admin.Open();
        admin.Execute("DROP DATABASE IF EXISTS " + db);
        // template0 accepts an encoding other than that of the server's default template.
        admin.Execute("CREATE DATABASE " + db + " TEMPLATE template0 ENCODING 'UTF8'");
    }
    const fs::path passfile = o.work / "pgpass";
    {
        std::ifstream in(server.passwordFile);
        std::string password;
        std::getline(in, password);
        // A libpq password file line is host:port:database:user:password; the stars match any of
        // the first three.
        std::ofstream(passfile) << "*:*:*:" << server.user << ":" << password << "\n";
        // libpq ignores a password file that group or others can read.
        fs::permissions(passfile, fs::perms::owner_read | fs::perms::owner_write);
    }
    {
        PqSession session = server.Session(db);
        session.Open();
        // Brought up to date before the timing, so that the psql script finds its tables and no
        // round pays for creating them.
        UpgradeFleetSchema(session);
    }
    const fs::path blank = o.work / "run.mdb";
    MakeRun(blank, o.password);
    DatabaseConnections connections(o.password);
    // Gives turn i a run of its own by copying the prepared files: 7 becomes 2024-05-01_100007
    // with .mdb and .ini.
    auto keep = [&](int i) {
        const std::string stamp = "2024-05-01_" + std::to_string(100000 + i);
        const fs::path file = o.work / "runs" / (stamp + ".mdb");
        fs::copy_file(blank, file, fs::copy_options::overwrite_existing);
        fs::copy_file(o.work / "run.ini", o.work / "runs" / (stamp + ".ini"), fs::copy_options::overwrite_existing);
        return ArchivedRun{file, "2024-05-01 10:00:00", 1};
    };
    std::cerr << "bench: fleet upload of " << Components << " components against psql with COPY\n";
    for (int i = 0; i < o.runs; ++i) {
        const ArchivedRun run = keep(i);
        const fs::path script = o.work / ("psql-" + std::to_string(i) + ".sql");
        // Both sides use the same file name in a turn, but psql stores it under the station 'psql'
        // and the upload under "bench".
        WritePsqlScript(script, 1000000 + i, RunName(run));
        // Who goes first changes with each turn, so that neither side always finds the server
        // warmed by the other.
        if (i % 2 == 0) {
            upload.values.push_back(UploadRound(server, db, connections, run, "bench"));
            upload.bounds.push_back(RunPsql(server, db, script, passfile));
        } else {
            upload.bounds.push_back(RunPsql(server, db, script, passfile));
            upload.values.push_back(UploadRound(server, db, connections, run, "bench"));
        }
    }

    std::vector<std::string> warnings;
    // The loop above used the numbers below o.runs, so this one is still free.
    const RunRecord base = ReadKeptRun(connections, keep(o.runs), "bench", warnings);
    std::cerr << "bench: " << o.stations << " stations sending a run of " << Components << " components at once\n";
    std::vector<double> each, tenth, ten;
    for (int i = 0; i < o.manyRuns; ++i) {
        if (i % 2 == 0) {
            // station-0 takes part in all three measurements of a turn, so each needs its own
            // round number: turn 1 uses 3, 4 and 5.
            many.values.push_back(Together(server, db, base, o.stations, 3 * i, &each));
            many.bounds.push_back(Together(server, db, base, 1, 3 * i + 1, nullptr));
        } else {
            many.bounds.push_back(Together(server, db, base, 1, 3 * i + 1, nullptr));
            many.values.push_back(Together(server, db, base, o.stations, 3 * i, &each));
        }
        // The run of up to ten stations is only printed below; it is not part of the figures
        // returned.
        ten.push_back(Together(server, db, base, std::min(10, o.stations), 3 * i + 2, &tenth));
    }
    auto spread = [](const std::vector<double>& v) {
        const Spread s = SpreadOf(v);
        // Adding 0.5 before the cut rounds to the nearest millisecond: 12.6 gives 13.
        return std::to_string(int(s.min + 0.5)) + ".." + std::to_string(int(s.median + 0.5)) + ".." +
               std::to_string(int(s.max + 0.5)) + " ms";
    };
    std::cerr << "bench: " << o.stations << " stations at once: all stored after " << spread(many.values)
              << ", each station's round " << spread(each) << " (min..median..max)\n"
              << "bench: " << std::min(10, o.stations) << " stations at once: all stored after " << spread(ten)
              << ", each station's round " << spread(tenth) << "; one station alone " << spread(many.bounds) << "\n";
    {
        PqSession admin = server.Session("postgres");
        admin.Open();
        // FORCE ends connections still open to the database, which would otherwise make the drop
        // fail.
        admin.Execute("DROP DATABASE IF EXISTS " + db + " WITH (FORCE)");
    }
    return {upload, many};
}

}  // namespace driftsort::bench
