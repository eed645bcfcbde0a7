/*
 * Turns one kept database file and its parameters into the RunRecord that goes to the server. The
 * two sources fail differently: unreadable parameters leave a warning and the record goes on
 * without them, while a bad row throws and no record is returned. The connection to the file is
 * closed on both ways out.
 */
#include "fleet/RunRecord.h"

#include "common/PathText.h"
#include "store/Database.h"
#include "store/DatabaseConnections.h"
#include "store/RunFiles.h"
#include "store/StoreErrors.h"

namespace driftsort {

namespace {

// NULL stays empty and an integer is widened, 3 to 3.0; another type, such as text, throws with
// the component and column named.
std::optional<double> Reading(const Value& v, std::int64_t h, const char* column, const std::string& file)
{
    if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return double(*i);
    throw DatabaseError(file + ": component " + std::to_string(h) + " holds \"" + ValueText(v) + "\" in " + column +
                        ", which is no reading");
}

}  // namespace

std::string RunName(const ArchivedRun& run) { return Utf8FromPath(run.file.filename()); }

RunRecord ReadKeptRun(DatabaseConnections& connections, const ArchivedRun& run, const std::string& station,
                      std::vector<std::string>& warnings)
{
    RunRecord record;
    record.station = station;
    record.file = RunName(run);
    record.time = run.time;
    std::string problem;
    record.params = ReadRunParameters(run.file, problem);
    if (!problem.empty()) warnings.push_back(problem + "; the run is sent without its parameters");
    const std::string name = Utf8FromPath(run.file);
    connections.SetReadOnly(run.file);
    try {
        // The ORDER BY gives components the ascending h that RunRecord states. rows lives inside
        // the try, so the statement is gone before the connection is closed.
        Statement rows = connections.Get(run.file).Prepare("SELECT h, a, b, c FROM xxx ORDER BY h");
        while (rows.Step()) {
            ComponentReadings c;
            const Value h = rows.Column(0);
            // The number is read first because Reading quotes it in its message. NULL is refused
            // here, unlike in the readings.
            if (const auto* i = std::get_if<std::int64_t>(&h))
                c.h = *i;
            else
                throw DatabaseError(name + ": a row has the component number \"" + ValueText(h) + "\"");
            c.a = Reading(rows.Column(1), c.h, "a", name);
            c.b = Reading(rows.Column(2), c.h, "b", name);
            c.c = Reading(rows.Column(3), c.h, "c", name);
            record.components.push_back(c);
        }
    } catch (...) {
        connections.Close(run.file);
        throw;
    }
    connections.Close(run.file);
    return record;
}

}  // namespace driftsort
