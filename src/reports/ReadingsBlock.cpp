/*
 * Reads the measurements from the database and shapes them into two cell blocks of equal height
 * for the sheet. ReadReadings runs the two selections one after the other and collects their rows;
 * MakeBlocks pads them and converts each field with CellOf. The rows are matched by index alone,
 * so both selections must deliver them in the same order.
 */
#include "reports/ReadingsBlock.h"

#include <algorithm>
#include <type_traits>

#include "common/Conversions.h"
#include "reports/ReportLayout.h"
#include "store/Database.h"
#include "store/DatabaseConnections.h"
#include "store/QueryTexts.h"

namespace driftsort {

// Components go to column A in the order of the export selection; both sort by h alone.
const char* const ComponentSql = "select h from xxx order by h";

ReportCell CellOf(const Value& v, std::vector<std::string>& warnings)
{
    return std::visit(
        [&](const auto& x) -> ReportCell {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return std::nullopt;
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return static_cast<double>(x);
            else if constexpr (std::is_same_v<T, double>)
                return x;
            else {
                // Text is the remaining alternative of Value. One that does not parse costs its
                // own cell, not the report.
                if (auto d = ParseDecimal(x)) return *d;
                warnings.push_back("the field text \"" + x + "\" is not a number; its cell stays empty");
                return std::nullopt;
            }
        },
        v);
}

ReadingsBlocks MakeBlocks(const std::vector<std::vector<Value>>& abc, const std::vector<Value>& h)
{
    ReadingsBlocks out;
    // The largest of the three counts: 500 rows are padded to 768, while 800 rows give 800 and
    // none is cut off.
    const std::size_t rows = std::max({abc.size(), h.size(), std::size_t(TemplateDataRows)});
    // A default ReportCell is empty, so cells that the loops below do not reach clear what the
    // sheet held there.
    out.readings.assign(rows, std::vector<ReportCell>(3));
    out.components.assign(rows, std::vector<ReportCell>(1));
    for (std::size_t r = 0; r < abc.size(); ++r)
        for (std::size_t c = 0; c < 3 && c < abc[r].size(); ++c)
            out.readings[r][c] = CellOf(abc[r][c], out.warnings);
    for (std::size_t r = 0; r < h.size(); ++r)
        out.components[r][0] = CellOf(h[r], out.warnings);
    return out;
}

ReadingsBlocks ReadReadings(DatabaseConnections& connections, const std::filesystem::path& measurementDb)
{
    Database& db = connections.Get(measurementDb);
    std::vector<std::vector<Value>> abc;
    {
        Statement s = db.Prepare(ExportSql());
        // Columns beyond the third are ignored, as the block has room for a, b and c; fewer leave
        // the rest of the row empty.
        const int columns = std::min(s.ColumnCount(), 3);
        while (s.Step()) {
            std::vector<Value> row;
            for (int c = 0; c < columns; ++c)
                row.push_back(s.Column(c));
            abc.push_back(std::move(row));
        }
    }
    std::vector<Value> h;
    {
        Statement s = db.Prepare(ComponentSql);
        while (s.Step())
            h.push_back(s.Column(0));
    }
    return MakeBlocks(abc, h);
}

}  // namespace driftsort
