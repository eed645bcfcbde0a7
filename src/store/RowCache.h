#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "store/FieldConversion.h"
#include "store/Value.h"

namespace driftsort {

class Database;

// A snapshot of an open dataset's rows, handed to the report.
struct RowSet {
    std::vector<std::string> fieldNames;
    std::vector<std::vector<Value>> rows;
};

// One result column: its name, the column of table xxx it shows (empty when
// the query computes it) and how that column stores what is assigned to it.
struct DatasetField {
    std::string name;
    std::string column;
    Affinity affinity = Affinity::Real;
};

// The rows one run of a query returned, kept in one block, and which opening
// of the database file they were read from (DatabaseConnections::Generation).
class RowCache {
public:
    // Runs sql, a text the engine takes as it is, and keeps every row. The
    // block of the load before the last is filled again, so that a batch's
    // reopen allocates nothing for the rows. Throws DatabaseError; the rows
    // kept before stay then.
    void Load(Database& db, const std::string& sql, std::uint64_t generation);
    void Clear();

    int Count() const { return fields_.empty() ? 0 : int(cells_.size() / fields_.size()); }
    bool Empty() const { return cells_.empty(); }
    std::uint64_t Generation() const { return generation_; }
    const std::vector<std::string>& Names() const { return names_; }
    const std::vector<DatasetField>& Fields() const { return fields_; }
    // The field of that name, ASCII case ignored; -1 when absent.
    int Index(const std::string& field) const;
    // The field that shows column of table xxx; -1 when none does.
    int IndexOfColumn(const std::string& column) const;
    // The first row whose value in column is the number key (an integer or
    // a real of the same value); -1 when there is none. By an index for the
    // field h, which a batch looks its rows up by.
    int Find(int column, std::int64_t key);

    const Value& Cell(int row, int column) const
    {
        return cells_[std::size_t(row) * fields_.size() + std::size_t(column)];
    }
    std::vector<Value> Row(int row) const;
    void ReplaceRow(int row, std::vector<Value> values);
    void EraseRow(int row);
    RowSet Copy() const;

private:
    std::vector<std::string> names_;
    std::vector<DatasetField> fields_;
    // Row after row, fields_.size() values each.
    std::vector<Value> cells_;
    std::vector<Value> spare_;  // emptied, for the next load to read into
    std::uint64_t generation_ = 0;

    void IndexKeys();
    // (value of h, row), sorted; made with each load, while the rows are
    // fresh in the cache, and again after a change to a row's h.
    std::vector<std::pair<std::int64_t, int>> byKey_;
    int keyField_ = -1;
    bool indexed_ = false;
};

}  // namespace driftsort
