// Prints the results of an installation's measurement database, or of a
// kept run, evaluated with the query the results window uses; lists the
// kept runs.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/Conversions.h"
#include "common/DataFolder.h"
#include "common/InstallationFiles.h"
#include "common/InstallationSettings.h"
#include "common/NumberText.h"
#include "common/OutputFormats.h"
#include "common/PathText.h"
#include "common/Verdicts.h"
#include "common/WorkingSettings.h"
#include "store/DatabaseConnections.h"
#include "store/DerivedKeys.h"
#include "store/QueryTexts.h"
#include "store/ResultsDataset.h"
#include "store/RunArchive.h"
#include "store/SqlDialect.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "common/win32/AnsiText.h"
#endif

namespace {

using driftsort::CsvField;
using driftsort::JsonString;
using driftsort::Value;

// The output's columns in their order, which are also the JSON keys. main looks each one up by
// name in the opened results and collects the indexes in this same order, so entry k of the
// printers' columns belongs to Columns[k], wherever the query puts that field.
const char* const Columns[] = {"h", "a", "b", "c", "cz1", "cz2", "jy"};

// Returns the exit status for wrong arguments, so that a caller can end with "return Usage()";
// --help prints the same text but exits with 0.
int Usage()
{
    std::cerr
        << "usage: driftsort-results [--limit L] [--format csv|json] [--installation DIR] [INSTALL_FOLDER | FILE.mdb]\n"
           "       driftsort-results --runs [--limit L] [--format csv|json] [INSTALL_FOLDER]\n"
           "  prints h,a,b,c,cz1,cz2,jy of INSTALL_FOLDER/"
        << driftsort::MeasurementDb
        << " (default folder: the current one, or the data folder\n"
           "  of a package installation),\n"
           "  or of the database FILE.mdb, such as a kept run "
        << driftsort::RunsFolder
        << "/yyyy-mm-dd_hhmmss.mdb.\n"
           "  --runs lists the kept runs of INSTALL_FOLDER/"
        << driftsort::RunsFolder << " and those kept beside " << driftsort::MeasurementDb
        << " when it could not take them\n"
           "  (DData-yyyy-mm-dd_hhmmss.mdb), oldest first: file,time,measured,failing (components with\n"
           "  any reading, and those the results query fails), then the working parameters kept with\n"
           "  each run: MaxComponent,DiffLimit,RoomTemp,LowTemp,HighTemp (empty for runs kept without).\n"
           "  The key and L come from DIR, which defaults to INSTALL_FOLDER, or for FILE.mdb to the\n"
           "  folder above its "
        << driftsort::RunsFolder
        << " folder (else the folder that holds it): DataPassword of DIR/installation.ini;\n"
           "  L defaults to the DiffLimit of DIR/abc.ini (0 when there is none).\n";
    return 2;
}

// Picks the JSON form by the type the value holds. JSON has no infinity or NaN, so such a double
// becomes null, as does a value that is neither a number nor a string.
std::string JsonValue(const Value& v)
{
    if (auto i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (auto d = std::get_if<double>(&v)) return std::isfinite(*d) ? driftsort::NumberText(*d) : "null";
    if (auto s = std::get_if<std::string>(&v)) return JsonString(*s);
    return "null";
}

void PrintCsv(const driftsort::ResultsDataset& results, const std::vector<int>& columns)
{
    std::string line;
    for (const char* name : Columns)
        line += (line.empty() ? "" : ",") + std::string(name);
    std::cout << line << "\r\n";
    for (int r = 0; r < results.RecordCount(); ++r) {
        line.clear();
        // The comma depends on k, not on line being empty as for the header: a first field without
        // text leaves line empty, and the comma after it would be lost, shifting the row's fields.
        for (std::size_t k = 0; k < columns.size(); ++k)
            line += (k ? "," : "") + CsvField(driftsort::ValueText(results.ValueAt(r, columns[k])));
        std::cout << line << "\r\n";
    }
}

// The separator is written before each record but the first, so no comma trails the last one;
// without records the output is still a valid empty array.
void PrintJson(const driftsort::ResultsDataset& results, const std::vector<int>& columns)
{
    std::cout << "[";
    for (int r = 0; r < results.RecordCount(); ++r) {
        std::cout << (r ? ",\n " : "\n ") << "{";
        for (std::size_t k = 0; k < columns.size(); ++k)
            std::cout << (k ? "," : "") << JsonString(Columns[k]) << ":" << JsonValue(results.ValueAt(r, columns[k]));
        std::cout << "}";
    }
    std::cout << "\n]\n";
}

// One line of the --runs listing. measured and failing are set together or not at all; an empty
// optional is printed as null in JSON and as nothing in CSV.
struct RunSummary {
    std::string file;  // as named from the installation's folder
    std::string time;
    std::optional<int> measured;
    std::optional<int> failing;
    std::optional<driftsort::WorkingParameters> parameters;
};

// The listing's counts straight from the results query, without keeping its
// rows; the query text written out for the engine as a dataset does.
std::string CountsSql(const std::string& resultsSql)
{
    // A CASE without ELSE gives NULL, which count() passes over. A row with only b read thus adds
    // 1 to the first count, and one with no reading adds nothing to it.
    return "SELECT count(CASE WHEN a IS NOT NULL OR b IS NOT NULL OR c IS NOT NULL THEN 1 END), "
           "count(CASE WHEN jy = '" +
           std::string(driftsort::FailVerdict) + "' THEN 1 END) FROM (" + driftsort::ExpandSelectAliases(resultsSql) +
           ")";
}

// Each run is opened once, read-only, with the key of its salt derived once
// for all of them.
void Count(driftsort::DerivedKeys& keys, const std::filesystem::path& run, const std::string& countsSql,
           RunSummary& summary)
{
    using namespace driftsort;
    const auto db = Database::Open(run, keys, Access::ReadOnly);
    Statement counts = db->Prepare(countsSql);
    // Aggregates without GROUP BY give one row even for an empty table, with 0 in both counts, so
    // a missing row is an error and not an empty run.
    if (!counts.Step()) throw DatabaseError("the results cannot be counted");
    const Value measured = counts.Column(0), failing = counts.Column(1);
    // Both types are checked before either count is stored, so a run that fails here keeps both
    // counts empty instead of showing one of them.
    if (!std::holds_alternative<std::int64_t>(measured) || !std::holds_alternative<std::int64_t>(failing))
        throw DatabaseError("the results cannot be counted");
    summary.measured = int(std::get<std::int64_t>(measured));
    summary.failing = int(std::get<std::int64_t>(failing));
}

// The kept runs of an installation, oldest first, each with the name it is listed by.
std::vector<std::pair<driftsort::ArchivedRun, std::string>> KeptRuns(const std::filesystem::path& installation)
{
    using namespace driftsort;
    std::vector<std::pair<ArchivedRun, std::string>> runs;
    for (auto& run : ListKeptRuns(installation)) {
        // A run in the runs folder is listed with that folder and "/" before its name, on every
        // platform; one kept beside the measurement database by its file name alone.
        const bool inFolder = run.file.parent_path() == installation / RunsFolder;
        runs.emplace_back(
            run, (inFolder ? std::string(RunsFolder) + "/" : std::string()) + Utf8FromPath(run.file.filename()));
    }
    return runs;
}

// A run without parameters gives null or an empty field. A key that matches none of the names
// tested falls through to HighTemp, so a key added to ParameterKeys needs its own case here.
std::string Parameter(const RunSummary& r, const char* key, bool json)
{
    if (!r.parameters) return json ? "null" : "";
    const auto& p = *r.parameters;
    const std::string k = key;
    if (k == "MaxComponent") return std::to_string(p.MaxComponent);
    return driftsort::NumberText(k == "DiffLimit"  ? p.DiffLimit
                                 : k == "RoomTemp" ? p.RoomTemp
                                 : k == "LowTemp"  ? p.LowTemp
                                                   : p.HighTemp);
}

// Both the header or JSON keys and the lookups in Parameter come from this array, which keeps
// names and values in step.
const char* const ParameterKeys[] = {"MaxComponent", "DiffLimit", "RoomTemp", "LowTemp", "HighTemp"};

int PrintRuns(const std::filesystem::path& installation, const std::string& password, const std::string& sql,
              const std::string& format)
{
    using namespace driftsort;
    DerivedKeys keys(password);
    const std::string countsSql = CountsSql(sql);
    bool allRead = true;
    std::vector<RunSummary> runs;
    for (const auto& [run, name] : KeptRuns(installation)) {
        RunSummary summary{name, run.time, {}, {}, {}};
        try {
            Count(keys, run.file, countsSql, summary);
        } catch (const std::exception& e) {
            // A run that cannot be counted is still listed, with empty counts, and the rest go on;
            // only the exit status turns to 1.
            std::cerr << "driftsort-results: " << Utf8FromPath(run.file) << ": " << e.what() << "\n";
            allRead = false;
        }
        std::string problem;
        // Read even when counting failed, since the parameters may still be there. A problem with
        // them is only a warning and leaves the exit status alone.
        summary.parameters = ReadRunParameters(run.file, problem);
        if (!problem.empty()) std::cerr << "driftsort-results: warning: " << problem << "\n";
        runs.push_back(std::move(summary));
    }
    auto count = [](const std::optional<int>& n, const char* none) { return n ? std::to_string(*n) : none; };
    if (format == "json") {
        std::cout << "[";
        for (std::size_t i = 0; i < runs.size(); ++i) {
            std::cout << (i ? ",\n " : "\n ") << "{\"file\":" << JsonString(runs[i].file)
                      << ",\"time\":" << JsonString(runs[i].time) << ",\"measured\":" << count(runs[i].measured, "null")
                      << ",\"failing\":" << count(runs[i].failing, "null");
            for (const char* key : ParameterKeys)
                std::cout << "," << JsonString(key) << ":" << Parameter(runs[i], key, true);
            std::cout << "}";
        }
        std::cout << "\n]\n";
    } else {
        std::cout << "file,time,measured,failing";
        for (const char* key : ParameterKeys)
            std::cout << "," << key;
        std::cout << "\r\n";
        for (const auto& r : runs) {
            std::cout << CsvField(r.file) << "," << r.time << "," << count(r.measured, "") << ","
                      << count(r.failing, "");
            for (const char* key : ParameterKeys)
                std::cout << "," << Parameter(r, key, false);
            std::cout << "\r\n";
        }
    }
    std::cout.flush();
    // Checked after the flush, because a failed write, as on a full disk, may show only once the
    // buffer is written out.
    return std::cout && allRead ? 0 : 1;
}

// The installation whose settings serve a database file given by name.
std::filesystem::path InstallationOf(const std::filesystem::path& file)
{
    // Made absolute first: a bare file name has an empty parent path, and the runs folder could
    // not be recognised from it.
    auto folder = std::filesystem::absolute(file).parent_path();
    if (folder.filename() == driftsort::RunsFolder) folder = folder.parent_path();
    return folder;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace driftsort;
#ifdef _WIN32
    // The lines carry their own CR LF: a text-mode stdout would add a second CR.
    _setmode(_fileno(stdout), _O_BINARY);
    // argv is in the ANSI code page, which may not hold a folder's name.
    (void)argc;
    (void)argv;
    const std::vector<std::string> args = Utf8Arguments();
#else
    const std::vector<std::string> args(argv + 1, argv + argc);
#endif
    std::optional<double> limit;
    std::string format = "csv";
    std::optional<std::filesystem::path> target;
    std::optional<std::filesystem::path> settingsFolder;
    bool listRuns = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An option that needs a value but comes last fails its test here, matches no later branch
        // because of its "-", and ends in Usage().
        if (arg == "--limit" && i + 1 < args.size()) {
            auto value = ParseDecimal(args[++i]);
            if (!value) return Usage();
            // The sign is dropped: --limit -5 means the same as --limit 5.
            limit = std::fabs(*value);
        } else if (arg == "--format" && i + 1 < args.size()) {
            format = args[++i];
            if (format != "csv" && format != "json") return Usage();
        } else if (arg == "--installation" && i + 1 < args.size()) {
            settingsFolder = PathFromUtf8(args[++i]);
        } else if (arg == "--runs") {
            listRuns = true;
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        } else if (!arg.empty() && arg[0] != '-' && !target) {
            target = PathFromUtf8(arg);
        } else {
            return Usage();
        }
    }

    try {
        const std::filesystem::path folder = target.value_or(DefaultToolFolder(LocateRunningInstallation()));
        std::filesystem::path installation = folder;
        std::filesystem::path database = installation / MeasurementDb;
        std::error_code ec;
        // Whatever is not a folder, a path that does not exist included, is taken as a database
        // file. --runs needs a folder and refuses it.
        if (target && !std::filesystem::is_directory(*target, ec)) {
            if (listRuns) return Usage();
            database = *target;
            installation = InstallationOf(*target);
        }
        // Changes only where the key and the default limit come from; database and folder, already
        // settled, still name the data to read.
        if (settingsFolder) installation = *settingsFolder;
        // With --limit given, abc.ini is not read at all, so its warnings do not appear either.
        if (!limit) {
            WorkingParameters params;
            std::vector<std::string> errors;
            ApplyWorkingSettings(installation / "abc.ini", params, errors);
            for (const auto& e : errors)
                std::cerr << "driftsort-results: warning: " << e << "\n";
            limit = params.DiffLimit;
        }
        const auto settings = LoadInstallationSettings(installation);
        // The runs are those of folder, while the key and the limit come from installation; the
        // two differ when --installation is given.
        if (listRuns) return PrintRuns(folder, settings.dataPassword, BuildResultsSql(*limit), format);

        DatabaseConnections connections(settings.dataPassword);
        // Set before the dataset opens its connection, as this tool only reads the database.
        connections.SetReadOnly(database);
        ResultsDataset results(connections);
        results.SetConnection(database);
        results.SetQueryText(BuildResultsSql(*limit));
        results.Open();

        std::vector<int> columns;
        for (const char* name : Columns) {
            const int index = results.FieldIndex(name);
            // Every column is found before the first byte is printed, so a missing one leaves
            // stdout empty rather than with half a table.
            if (index < 0) throw DatabaseError(std::string("the results have no column ") + name);
            columns.push_back(index);
        }
        if (format == "json")
            PrintJson(results, columns);
        else
            PrintCsv(results, columns);
        std::cout.flush();
        return std::cout ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "driftsort-results: " << e.what() << "\n";
        return 1;
    }
}
