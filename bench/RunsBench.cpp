/*
 * Times driftsort-results listing a folder of kept runs against BareListing, which reads the same
 * archives inside this process with as little work as it can. MakeArchives fills one database with
 * readings and copies it once per archive, so the listing has many files of known content.
 * MeasureRunsListing then lets the two sides take turns and, after each turn, adds up the tool's
 * CSV and compares it with the sums of the bound. A difference throws, so a figure comes back only
 * when both sides counted the same.
 */
#include "RunsBench.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "RawStore.h"
#include "common/InstallationFiles.h"
#include "common/NumberText.h"
#include "common/Verdicts.h"
#include "store/BlankDatabase.h"
#include "store/DerivedKeys.h"
#include "store/KeyDerivation.h"
#include "store/QueryTexts.h"
#include "store/RunFiles.h"
#include "store/SqlDialect.h"
#include "store/SqlFunctions.h"

namespace driftsort::bench {

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Makes one shell word of a path. A single quote closes the word, adds an escaped quote and opens
// it again: it's becomes 'it'\''s'.
std::string Quoted(const fs::path& p)
{
    std::string out = "'";
    for (char c : p.string())
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// An installation folder with archives kept runs of a whole measured run.
void MakeArchives(const RunsOptions& o, const fs::path& folder)
{
    fs::create_directories(folder / RunsFolder);
    {
        std::ofstream ini(folder / "installation.ini");
        ini << "[database]\nDataPassword=" << o.password << "\n";
    }
    fs::permissions(folder / "installation.ini", fs::perms::owner_read | fs::perms::owner_write);
    // The tool takes its limit from here, the bound from the options.
    std::ofstream(folder / "abc.ini") << "[WORKING]\ne=" << NumberText(o.diffLimit) << "\n";
    MakeInstallationDatabases(folder, o.password, DefaultComponents);
    const auto db = folder / MeasurementDb;
    {
        // This connection must close before the copying below. With a truncate journal the
        // committed rows are in the database file itself, so copying that one file takes them all
        // along.
        RawStore raw(db, o.password, JournalSettings{"truncate", "full", "1000"});
        raw.Execute(
            "UPDATE xxx SET a = (h * 7919) % 400000 / 100.0 - 2000, "
            "b = (h * 7919) % 400000 / 100.0 - 2000 + ((h * 13) % 41 - 20) * 0.37, "
            "c = (h * 7919) % 400000 / 100.0 - 2000 + ((h * 29) % 41 - 20) * 0.61");
    }
    const std::string parameters = RunParametersText(WorkingParameters{25, -45, 85, 768, o.diffLimit});
    for (int i = 0; i < o.archives; ++i) {
        char name[64];
        // Turns the index into a time of day, one second per archive, so no two names are alike: i
        // = 3725 gives 01, 02 and 05, hence 2024-01-01_010205.mdb.
        std::snprintf(name, sizeof name, "2024-01-01_%02d%02d%02d.mdb", i / 3600, i / 60 % 60, i % 60);
        const auto run = folder / RunsFolder / name;
        fs::copy_file(db, run, fs::copy_options::overwrite_existing);
        std::ofstream(RunParametersFile(run)) << parameters;
    }
}

// The bound: what the listing needs and nothing else.
class BareListing {
public:
    // Wraps the results query in one that returns a single row with two counts: rows with at least
    // one reading, and rows with the fail verdict. A CASE without ELSE gives NULL, which count
    // leaves out. The limit is built into the text, so it has to equal the e written to abc.ini.
    BareListing(const RunsOptions& o, const fs::path& folder)
        : folder_(folder), password_(o.password),
          counts_(
              "SELECT count(CASE WHEN a IS NOT NULL OR b IS NOT NULL OR c IS NOT NULL THEN 1 END), "
              "count(CASE WHEN jy = '" +
              std::string(FailVerdict) + "' THEN 1 END) FROM (" + ExpandSelectAliases(BuildResultsSql(o.diffLimit)) +
              ")")
    {
    }

    // The sums of the counts, so that both sides can be checked to have read the same.
    std::pair<long, long> Run()
    {
        std::pair<long, long> sums{0, 0};
        std::string key;
        for (const auto& run : ListArchivedRuns(folder_ / RunsFolder)) {
            // The key is derived for the first archive only. SQLCipher keeps the salt in the file,
            // and all archives are copies of one database, so the same raw key opens each of them.
            // An archive made separately would have another salt and fail below.
            if (key.empty()) {
                const auto salt = SaltOf(run.file);
                if (!salt) throw std::runtime_error("no salt in " + run.file.string());
                DerivedKeys keys(password_);
                key = "PRAGMA key = \"" + keys.RawKeyText(*salt) + "\"";
            }
            sqlite3* db = nullptr;
            sqlite3_stmt* s = nullptr;
            // The order matters: the key has to be set before anything reads the file, and the
            // functions registered before preparing, which looks up their names. The chain stops
            // at the first failure, so sqlite3_errmsg still describes that one.
            if (sqlite3_open_v2(run.file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
                sqlite3_exec(db, key.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
                RegisterJetFunctions(db) != SQLITE_OK ||
                sqlite3_prepare_v2(db, counts_.c_str(), -1, &s, nullptr) != SQLITE_OK ||
                sqlite3_step(s) != SQLITE_ROW) {
                // The message belongs to the connection, so it is copied before the close. Closing
                // is needed even when opening failed, since SQLite usually hands out a handle then
                // too.
                const std::string error = sqlite3_errmsg(db);
                sqlite3_finalize(s);
                sqlite3_close_v2(db);
                throw std::runtime_error("the bound cannot read " + run.file.string() + ": " + error);
            }
            sums.first += sqlite3_column_int(s, 0);
            sums.second += sqlite3_column_int(s, 1);
            sqlite3_finalize(s);
            sqlite3_close_v2(db);
            std::ifstream in(RunParametersFile(run.file));
            // The text is read as the tool's listing needs it, but only its length is kept, so
            // that the read has a use.
            parameterBytes_ += std::string(std::istreambuf_iterator<char>(in), {}).size();
        }
        return sums;
    }

private:
    fs::path folder_;
    std::string password_;
    std::string counts_;
    std::size_t parameterBytes_ = 0;
};

// measured and failing of every line of the tool's CSV, added up.
std::pair<long, long> Sums(const std::string& csv, int& lines)
{
    std::pair<long, long> sums{0, 0};
    lines = 0;
    // Stands on the line break before the next line to read; a break at the very end of the text
    // ends the loop.
    std::size_t at = csv.find("\r\n");
    while (at != std::string::npos && at + 2 < csv.size()) {
        const std::size_t end = csv.find("\r\n", at + 2);
        const std::string line = csv.substr(at + 2, end - at - 2);
        const auto c1 = line.find(','), c2 = line.find(',', c1 + 1), c3 = line.find(',', c2 + 1),
                   c4 = line.find(',', c3 + 1);
        sums.first += std::atol(line.substr(c2 + 1, c3 - c2 - 1).c_str());
        sums.second += std::atol(line.substr(c3 + 1, c4 - c3 - 1).c_str());
        ++lines;
        at = end;
    }
    return sums;
}

}  // namespace

Figure MeasureRunsListing(const RunsOptions& o)
{
    const fs::path folder = o.work / "runs-listing";
    MakeArchives(o, folder);
    const fs::path tool = o.install / "driftsort-results";
    const fs::path out = o.work / "runs-listing.csv", err = o.work / "runs-listing.err";
    const std::string command = Quoted(tool) + " --runs " + Quoted(folder) + " >" + Quoted(out) + " 2>" + Quoted(err);
    BareListing bare(o, folder);

    Figure f{"runs-" + std::to_string(o.archives), "ms", {}, {}, 1.2, {}};
    for (int i = 0; i < o.runs; ++i) {
        auto program = [&] {
            const auto start = Clock::now();
            // The time includes starting a shell and the tool's process. The listing goes to a
            // file, which is read after the clock has stopped.
            const int rc = std::system(command.c_str());
            f.values.push_back(Ms(Clock::now() - start));
            if (rc != 0) throw std::runtime_error(command + " failed; see " + err.string());
        };
        std::pair<long, long> bareSums;
        auto bound = [&] {
            const auto start = Clock::now();
            bareSums = bare.Run();
            f.bounds.push_back(Ms(Clock::now() - start));
        };
        TakeTurn(i, program, bound);
        std::ifstream in(out, std::ios::binary);
        int lines = 0;
        // The line count is compared as well as the sums: archives left in the folder by an
        // earlier, larger run would raise both sums alike and show only there.
        if (Sums(std::string(std::istreambuf_iterator<char>(in), {}), lines) != bareSums || lines != o.archives)
            throw std::runtime_error("driftsort-results --runs and the bound counted differently");
    }
    return f;
}

}  // namespace driftsort::bench
