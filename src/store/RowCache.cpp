/*
 * Runs a query and keeps its result as one flat block of values, row after row, so a cell is found
 * by arithmetic on row and column. Load gathers names, fields and values in locals and swaps them
 * in at the end, then builds a sorted index over the key field. Find answers from that index,
 * building it again first when a changed key or a removed row has made it stale. Two blocks take
 * turns: the one replaced is emptied and kept as room for the next load.
 */
#include "store/RowCache.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/Conversions.h"
#include "store/Database.h"

namespace driftsort {

namespace {

// The one table whose columns a dataset can write back.
constexpr const char* WritableTable = "xxx";
constexpr const char* KeyField = "h";

// Every integer up to this is a double exactly: within it a real equals a
// key exactly when its integer does.
constexpr std::int64_t ExactInDouble = std::int64_t{1} << 53;

bool Within(std::int64_t key) { return key >= -ExactInDouble && key <= ExactInDouble; }

}  // namespace

void RowCache::Load(Database& db, const std::string& sql, std::uint64_t generation)
{
    std::vector<std::string> names;
    std::vector<DatasetField> fields;
    std::vector<Value> cells = std::move(spare_);
    cells.clear();
    try {
        Statement s = db.Reuse(sql);
        // Names and types after the first step: a statement kept from before
        // a change of the schema is prepared again by it.
        bool row = s.Step();
        const int columns = s.ColumnCount();
        for (int i = 0; i < columns; ++i) {
            DatasetField f{s.ColumnName(i), {}, AffinityOf(s.DeclaredType(i))};
            // A field from anywhere else keeps an empty column, which RowWriter::Set refuses to
            // write.
            if (AsciiLower(s.OriginTable(i)) == WritableTable) f.column = AsciiLower(s.OriginColumn(i));
            names.push_back(f.name);
            fields.push_back(std::move(f));
        }
        for (; row && columns > 0; row = s.Step())
            s.AppendColumns(cells);
    } catch (const DatabaseError&) {
        // The half-filled block goes back as room for the next load.
        cells.clear();
        spare_ = std::move(cells);
        throw;
    }
    names_ = std::move(names);
    fields_ = std::move(fields);
    std::swap(cells_, cells);
    cells.clear();
    spare_ = std::move(cells);
    generation_ = generation;
    keyField_ = Index(KeyField);
    IndexKeys();
}

void RowCache::IndexKeys()
{
    byKey_.clear();
    indexed_ = keyField_ >= 0;
    if (!indexed_) return;
    for (int r = 0; r < Count(); ++r) {
        const Value& v = Cell(r, keyField_);
        if (const auto* i = std::get_if<std::int64_t>(&v)) {
            if (Within(*i)) byKey_.emplace_back(*i, r);
        } else if (const auto* x = std::get_if<double>(&v)) {
            // The range test comes before the cast, which is undefined for a real outside the
            // integer range. 7.0 is entered as 7, while 7.5 and NaN are left out.
            if (*x >= -double(ExactInDouble) && *x <= double(ExactInDouble) && std::floor(*x) == *x)
                byKey_.emplace_back(std::int64_t(*x), r);
        }
    }
    // Keys 5, 3, 5 in rows 0 to 2 become (3,1), (5,0), (5,2). Searching for (5,-1) then lands on
    // (5,0), the first row with a repeated key.
    std::sort(byKey_.begin(), byKey_.end());
}

int RowCache::Find(int column, std::int64_t key)
{
    if (column == keyField_ && Within(key)) {
        if (!indexed_) IndexKeys();
        const auto it = std::lower_bound(byKey_.begin(), byKey_.end(), std::pair<std::int64_t, int>(key, -1));
        return it != byKey_.end() && it->first == key ? it->second : -1;
    }
    // Other columns, and keys too large for the index, are compared row by row.
    for (int r = 0; r < Count(); ++r) {
        const Value& v = Cell(r, column);
        const auto* i = std::get_if<std::int64_t>(&v);
        const auto* x = std::get_if<double>(&v);
        if ((i && *i == key) || (x && *x == double(key))) return r;
    }
    return -1;
}

void RowCache::Clear()
{
    names_.clear();
    fields_.clear();
    cells_.clear();
    generation_ = 0;
    keyField_ = -1;
    byKey_.clear();
    indexed_ = false;
}

int RowCache::Index(const std::string& field) const
{
    const std::string wanted = AsciiLower(field);
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (AsciiLower(names_[i]) == wanted) return int(i);
    return -1;
}

// Compares exactly, against names Load put in lower case, so column must be lower case too.
int RowCache::IndexOfColumn(const std::string& column) const
{
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].column == column) return int(i);
    return -1;
}

std::vector<Value> RowCache::Row(int row) const
{
    const auto first = cells_.begin() + std::ptrdiff_t(std::size_t(row) * fields_.size());
    return std::vector<Value>(first, first + std::ptrdiff_t(fields_.size()));
}

void RowCache::ReplaceRow(int row, std::vector<Value> values)
{
    // Compared before the move below, which overwrites the old key.
    if (keyField_ >= 0 && values[std::size_t(keyField_)] != Cell(row, keyField_)) indexed_ = false;
    std::move(values.begin(), values.end(), cells_.begin() + std::ptrdiff_t(std::size_t(row) * fields_.size()));
}

void RowCache::EraseRow(int row)
{
    const auto first = cells_.begin() + std::ptrdiff_t(std::size_t(row) * fields_.size());
    cells_.erase(first, first + std::ptrdiff_t(fields_.size()));
    // Later rows move up by one, so the row numbers in the index no longer hold.
    indexed_ = false;
}

RowSet RowCache::Copy() const
{
    RowSet set{names_, {}};
    set.rows.reserve(std::size_t(Count()));
    for (int r = 0; r < Count(); ++r)
        set.rows.push_back(Row(r));
    return set;
}

}  // namespace driftsort
