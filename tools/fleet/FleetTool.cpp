/*
 * Turns the arguments into one command against the fleet server and writes the answer to stdout as
 * CSV or JSON. Parse settles the whole command line before anything connects, and Connection fills
 * in the server and the password file from the installation where the options give none. Run then
 * opens the session, picks a query together with the kinds of its columns, and hands the rows to
 * Print, which writes each value through Cell. Failures travel as exceptions up to RunFleetTool,
 * which turns them into the exit status: 2 with the usage text for a wrong command line, 1 for the
 * rest.
 */
#include "FleetTool.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "common/Conversions.h"
#include "common/DataFolder.h"
#include "common/NumberText.h"
#include "common/OutputFormats.h"
#include "common/PathText.h"
#include "fleet/FleetQueries.h"
#include "fleet/FleetSettings.h"
#include "fleet/FleetStore.h"
#include "fleet/pq/PqSession.h"

namespace driftsort {

namespace {

const char* const UsageText =
    "usage: driftsort-fleet [CONNECTION] COMMAND\n"
    "  init                         create or upgrade the fleet schema on the server\n"
    "  runs [--since DATE] [--station NAME] [--format csv|json]\n"
    "                               the runs on the server: run,station,file,time,components,diff_limit,passed,failed\n"
    "  yield [--since DATE] [--station NAME] [--by station|day|board] [--limit L] [--format csv|json]\n"
    "                               per group: runs,judged,passed,failed,yield (percent of the judged that pass)\n"
    "  export RUN [--limit L] [--format csv|json]\n"
    "                               one run as driftsort-results prints it: h,a,b,c,cz1,cz2,jy;\n"
    "                               RUN is the number that runs gives, or STATION/FILE\n"
    "DATE is yyyy-mm-dd [hh:mm[:ss]] of the stations' clocks. L is the drift limit in mV; without it each run\n"
    "is judged with the DiffLimit it was kept with (none for runs kept without one).\n"
    "CONNECTION: --server CONNINFO (a libpq connection string without a password), --password-file FILE\n"
    "(its first line is the password; default: ~/.pgpass), or --installation DIR, whose installation.ini\n"
    "[fleet] gives Server= and PasswordFile= (default DIR: the current folder, or for the package's tool\n"
    "the data folder of driftsort).\n";

struct Options {
    std::string command;
    std::string run;
    RunFilter filter;
    YieldGroup by = YieldGroup::Station;
    std::optional<double> limit;
    std::string format = "csv";
    std::optional<std::string> server;
    std::optional<std::filesystem::path> passwordFile;
    std::optional<std::filesystem::path> installation;
};

// A type of its own so that RunFleetTool can tell a wrong command line from a failure at work.
// Connection throws it too, when no server is named anywhere.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Options Parse(const std::vector<std::string>& args)
{
    Options o;
    // Moves the caller's index on to the value, so that the loop does not read it again as an
    // argument. The value is taken whatever it looks like: "--limit -5" gives -5, not an unknown
    // option.
    auto value = [&](std::size_t& i) -> const std::string& {
        if (i + 1 >= args.size()) throw UsageError(args[i] + " needs a value");
        return args[++i];
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--since") {
            o.filter.since = value(i);
            if (!IsFilterTime(*o.filter.since)) throw UsageError("--since takes yyyy-mm-dd [hh:mm[:ss]]");
        } else if (a == "--station") {
            o.filter.station = value(i);
        } else if (a == "--by") {
            const std::string& by = value(i);
            if (by == "station")
                o.by = YieldGroup::Station;
            else if (by == "day")
                o.by = YieldGroup::Day;
            else if (by == "board")
                o.by = YieldGroup::Board;
            else
                throw UsageError("--by takes station, day or board");
        } else if (a == "--limit") {
            const auto limit = ParseDecimal(value(i));
            if (!limit) throw UsageError("--limit takes a number of mV");
            // The limit is a magnitude: -11.2 and 11.2 judge alike.
            o.limit = std::fabs(*limit);
        } else if (a == "--format") {
            o.format = value(i);
            if (o.format != "csv" && o.format != "json") throw UsageError("--format takes csv or json");
        } else if (a == "--server") {
            o.server = value(i);
        } else if (a == "--password-file") {
            o.passwordFile = PathFromUtf8(value(i));
        } else if (a == "--installation") {
            o.installation = PathFromUtf8(value(i));
        } else if (!a.empty() && a[0] != '-' && o.command.empty()) {
            // The first bare word is the command, and a second one is taken only after export. So
            // "export 12" names run 12, while "runs 12" and an empty argument end in the error
            // below.
            o.command = a;
        } else if (!a.empty() && a[0] != '-' && o.command == "export" && o.run.empty()) {
            o.run = a;
        } else {
            throw UsageError("unknown argument \"" + a + "\"");
        }
    }
    // Checked after the loop because options may stand before the command. Run relies on this
    // list: what is not init, runs or yield is treated there as export.
    if (o.command != "init" && o.command != "runs" && o.command != "yield" && o.command != "export")
        throw UsageError(o.command.empty() ? "no command" : "unknown command \"" + o.command + "\"");
    if (o.command == "export" && o.run.empty()) throw UsageError("export needs a RUN");
    return o;
}

// Server and password file are settled one by one, so --server can go with the PasswordFile of an
// installation. The settings are loaded even when both options are given, as value_or evaluates
// its argument in any case.
PqSessionSettings Connection(const Options& o)
{
    const FleetSettings fleet =
        LoadFleetSettings(o.installation.value_or(DefaultToolFolder(LocateRunningInstallation())), ComputerName());
    PqSessionSettings s{o.server.value_or(fleet.server), o.passwordFile.value_or(fleet.passwordFile),
                        "driftsort-fleet"};
    // Also reached by --server with an empty value, which replaces the server of the settings.
    if (s.server.empty())
        throw UsageError("no server: give --server, or an installation whose installation.ini [fleet] has Server=");
    return s;
}

// A failed write is not reported here: the stream keeps its error flag, which Run reads at the
// end.
void Write(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// How each column is written: a number as JSON takes it, or a text.
enum class Kind { Text, Number, Reading };

std::string Cell(const SqlText& value, Kind kind, bool json)
{
    // NULL stays apart from an empty text in JSON; in CSV it is an empty field.
    if (!value) return json ? "null" : "";
    if (kind == Kind::Reading) {
        // As driftsort-results writes a reading: the general number format.
        const auto v = ParseDecimal(*value);
        // A reading that does not parse is still shown, as text.
        if (!v) return json ? JsonString(*value) : CsvField(*value);
        // JSON has no infinity or NaN, so such a reading becomes null there.
        return json && !std::isfinite(*v) ? "null" : NumberText(*v);
    }
    if (json) return kind == Kind::Number ? *value : JsonString(*value);
    return CsvField(*value);
}

void Print(const SqlRows& rows, const std::vector<Kind>& kinds, bool json)
{
    // Columns beyond the list count as text, which is valid in both formats.
    auto kind = [&](std::size_t c) { return c < kinds.size() ? kinds[c] : Kind::Text; };
    std::string out;
    if (json) {
        out += "[";
        for (std::size_t r = 0; r < rows.rows.size(); ++r) {
            out += r ? ",\n {" : "\n {";
            // The cells are indexed by the column names, so each row must hold at least as many
            // cells as there are names.
            for (std::size_t c = 0; c < rows.columns.size(); ++c)
                out += (c ? "," : "") + JsonString(rows.columns[c]) + ":" + Cell(rows.rows[r][c], kind(c), true);
            out += "}";
        }
        out += "\n]\n";
    } else {
        // The heading is written even without rows, so an empty answer is one line in CSV and an
        // empty array in JSON.
        for (std::size_t c = 0; c < rows.columns.size(); ++c)
            out += (c ? "," : "") + CsvField(rows.columns[c]);
        out += "\r\n";
        for (const auto& row : rows.rows) {
            for (std::size_t c = 0; c < row.size(); ++c)
                out += (c ? "," : "") + Cell(row[c], kind(c), false);
            out += "\r\n";
        }
    }
    Write(out);
}

int Run(const Options& o)
{
    static const std::atomic<bool> never{false};
    PqSession session(Connection(o), never);
    session.Open();
    const bool json = o.format == "json";
    // Comes before the version check below, since init is what creates the schema.
    if (o.command == "init") {
        const int version = UpgradeFleetSchema(session);
        Write("the fleet schema on the server is at version " + std::to_string(version) + "\n");
        return 0;
    }
    if (FleetSchemaVersion(session) == 0)
        throw FleetError("the server holds no fleet schema yet: run driftsort-fleet init, or a station uploads first");
    FleetQuery q;
    std::vector<Kind> kinds;
    // The kinds follow the query's columns by position: a change to the columns in one needs the
    // same change in the other.
    if (o.command == "runs") {
        q = RunsQuery(o.filter);
        kinds = {Kind::Number, Kind::Text,    Kind::Text,   Kind::Text,
                 Kind::Number, Kind::Reading, Kind::Number, Kind::Number};
    } else if (o.command == "yield") {
        q = YieldQuery(o.filter, o.by, o.limit);
        // Only the group's own column varies: a board is a number, a station or a day is text.
        kinds = {o.by == YieldGroup::Board ? Kind::Number : Kind::Text,
                 Kind::Number,
                 Kind::Number,
                 Kind::Number,
                 Kind::Number,
                 Kind::Number};
    } else {
        q = ExportQuery(o.run, o.limit);
        kinds = {Kind::Number, Kind::Reading, Kind::Reading, Kind::Reading, Kind::Text, Kind::Text, Kind::Text};
    }
    const SqlRows rows = session.Execute(q.sql, q.values);
    // No rows is a good answer for runs and yield, but export names one run, which must be there.
    if (o.command == "export" && rows.rows.empty()) throw FleetError("the server holds no run " + o.run);
    Print(rows, kinds, json);
    // Buffered output may fail only when flushed, on a full disk for example, so the flush must
    // precede the check.
    std::fflush(stdout);
    return std::ferror(stdout) ? 1 : 0;
}

}  // namespace

int RunFleetTool(const std::vector<std::string>& args)
{
    // Help is looked for before parsing, so it is given even where the rest of the line is wrong.
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            std::fputs(UsageText, stdout);
            return 0;
        }
    }
    try {
        return Run(Parse(args));
    } catch (const UsageError& e) {
        // UsageError is a std::exception as well, so its handler has to stand before the general
        // one.
        std::fprintf(stderr, "driftsort-fleet: %s\n%s", e.what(), UsageText);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "driftsort-fleet: %s\n", e.what());
        return 1;
    }
}

}  // namespace driftsort
