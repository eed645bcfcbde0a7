#include "QueryBench.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "RawStore.h"
#include "store/BlankDatabase.h"
#include "store/DatabaseConnections.h"
#include "store/QueryTexts.h"
#include "store/ResultsDataset.h"
#include "store/SqlDialect.h"

namespace driftsort::bench {

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Readings in every column, drifts on both sides of the limit and a few
// beyond the plausible range, in one transaction.
constexpr const char* MeasuredReadings =
    "UPDATE xxx SET a = (h * 7919) % 400000 / 100.0 - 2000, "
    "b = (h * 7919) % 400000 / 100.0 - 2000 + ((h * 13) % 41 - 20) * 0.37, "
    "c = CASE WHEN h % 97 = 0 THEN 8100 ELSE (h * 7919) % 400000 / 100.0 - 2000 + ((h * 29) % 41 - 20) * 0.61 END";

}  // namespace

std::vector<Figure> MeasureQueries(const QueryOptions& o)
{
    std::vector<Figure> figures;
    const std::string sql = BuildResultsSql(o.diffLimit);
    const std::string rawSql = ExpandSelectAliases(sql);
    for (int rows : o.rowCounts) {
        const auto file = o.work / ("query-" + std::to_string(rows) + ".mdb");
        MakeBlankDatabase(file, o.password, rows);

        DatabaseConnections connections(o.password);
        ResultsDataset dataset(connections);
        dataset.SetConnection(file);
        dataset.SetQueryText(sql);
        dataset.Open();  // the key derivation and the checks of a first open stay out
        RawStore raw(file, o.password, ReadJournalSettings(connections.Get(file).Handle()));
        raw.Execute(MeasuredReadings);
        dataset.Reopen();
        if (raw.Query(rawSql) != rows || dataset.RecordCount() != rows)
            throw std::runtime_error("the query of " + std::to_string(rows) + " rows returned another count");

        Figure f{"query-" + std::to_string(rows), "ms", {}, {}, 1.1, {}};
        // The larger tables take longer each; a few turns show their spread.
        const int runs = std::max(3, rows > 10000 ? o.runs / 3 : o.runs);
        for (int i = 0; i < runs; ++i) {
            auto program = [&] {
                const auto start = Clock::now();
                dataset.Reopen();
                f.values.push_back(Ms(Clock::now() - start));
            };
            auto bound = [&] {
                const auto start = Clock::now();
                raw.Query(rawSql);
                f.bounds.push_back(Ms(Clock::now() - start));
            };
            TakeTurn(i, program, bound);
        }
        figures.push_back(std::move(f));
    }
    return figures;
}

}  // namespace driftsort::bench
