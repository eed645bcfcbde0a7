#include "fleet/RunRecord.h"

#include "common/Conversions.h"
#include "common/PathText.h"
#include "common/ProfileFile.h"
#include "fleet/KeptRuns.h"
#include "store/Database.h"
#include "store/DatabaseConnections.h"
#include "store/StoreErrors.h"

namespace driftsort {

namespace {

constexpr const char* Section = "run";

std::optional<double> Reading(const Value& v, std::int64_t h, const char* column, const std::string& file)
{
    if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return double(*i);
    throw DatabaseError(file + ": component " + std::to_string(h) + " holds \"" + ValueText(v) + "\" in " + column +
                        ", which is no reading");
}

}  // namespace

RunParameters ReadRunParameters(const std::filesystem::path& file, std::vector<std::string>& warnings)
{
    RunParameters p;
    const ProfileFile ini(file);
    auto entry = [&](const char* key) -> std::optional<std::string> {
        auto text = ini.Read(Section, key);
        if (!text || text->empty()) return std::nullopt;
        return Trim(*text);
    };
    auto bad = [&](const char* key, const std::string& text) {
        warnings.push_back(Utf8FromPath(file) + ": [run] " + key + "=\"" + text + "\" is not a number; sent empty");
    };
    if (auto text = entry("MaxComponent")) {
        p.MaxComponent = ParseInteger(*text);
        if (!p.MaxComponent) bad("MaxComponent", *text);
    }
    struct Number {
        const char* key;
        std::optional<double> RunParameters::*field;
    };
    for (const Number& n :
         {Number{"DiffLimit", &RunParameters::DiffLimit}, Number{"RoomTemp", &RunParameters::RoomTemp},
          Number{"LowTemp", &RunParameters::LowTemp}, Number{"HighTemp", &RunParameters::HighTemp}}) {
        if (auto text = entry(n.key)) {
            p.*n.field = ParseDecimal(*text);
            if (!(p.*n.field)) bad(n.key, *text);
        }
    }
    return p;
}

RunRecord ReadKeptRun(DatabaseConnections& connections, const KeptRun& run, const std::string& station,
                      std::vector<std::string>& warnings)
{
    RunRecord record;
    record.station = station;
    record.file = run.name;
    record.time = run.time;
    record.params = ReadRunParameters(ParametersFileOf(run.file), warnings);
    const std::string name = Utf8FromPath(run.file);
    connections.SetReadOnly(run.file);
    try {
        Statement rows = connections.Get(run.file).Prepare("SELECT h, a, b, c FROM xxx ORDER BY h");
        while (rows.Step()) {
            ComponentReadings c;
            const Value h = rows.Column(0);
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
