/*
 * Wraps one prepared SQLite statement: values are bound, Step moves from row to row, and the
 * column readers copy the current row into Value cells. Failed binds and steps are handed to the
 * Database's Fail. A statement is either owned, and finalized at the end, or lent, and then reset
 * and marked free for its next use.
 */
#include <sqlite3.h>

#include <utility>

#include "store/Database.h"

namespace driftsort {

namespace {

std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

}  // namespace

// The source is left without a statement, so its destructor does nothing; otherwise both objects
// would finalize or hand back the same one.
Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)), lent_(std::exchange(other.lent_, nullptr))
{
}

Statement::~Statement()
{
    if (!stmt_) return;
    if (!lent_) {
        sqlite3_finalize(stmt_);
        return;
    }
    // Back to its connection, holding no lock and no value of this use.
    sqlite3_reset(stmt_);
    // A reset keeps the bindings, so they are cleared separately; the lent flag drops last, once
    // the statement is ready for another use.
    sqlite3_clear_bindings(stmt_);
    *lent_ = false;
}

// Parameters count from 1, columns from 0. Text is copied by SQLite, so value need not live until
// Step. After stepping, Reset must come before the next Bind.
void Statement::Bind(int index, const Value& value)
{
    int rc = SQLITE_OK;
    if (auto i = std::get_if<std::int64_t>(&value))
        rc = sqlite3_bind_int64(stmt_, index, *i);
    else if (auto d = std::get_if<double>(&value))
        rc = sqlite3_bind_double(stmt_, index, *d);
    else if (auto s = std::get_if<std::string>(&value))
        rc = sqlite3_bind_text(stmt_, index, s->data(), int(s->size()), SQLITE_TRANSIENT);
    else
        rc = sqlite3_bind_null(stmt_, index);
    if (rc != SQLITE_OK) db_->Fail(rc, "binding a value");
}

bool Statement::Step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Fail must not return, as there is no result to give for an error.
    db_->Fail(rc, "");
}

void Statement::Reset()
{
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int Statement::ColumnCount() const { return sqlite3_column_count(stmt_); }

namespace {

// One column of the row, passed to make as the alternative of Value it is
// and that alternative's constructor arguments.
template <class Make>
void ReadColumn(sqlite3_stmt* stmt, int column, Make&& make)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: make(std::in_place_type<std::int64_t>, sqlite3_column_int64(stmt, column)); break;
    case SQLITE_FLOAT: make(std::in_place_type<double>, sqlite3_column_double(stmt, column)); break;
    case SQLITE_NULL: make(std::in_place_type<std::monostate>); break;
    // Text and blobs both become strings. The size is passed along, so embedded zero bytes
    // survive; an empty blob has a null pointer, replaced by "".
    default: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        make(std::in_place_type<std::string>, p ? p : "", std::size_t(sqlite3_column_bytes(stmt, column)));
    }
    }
}

}  // namespace

Value Statement::Column(int column) const
{
    Value v;
    ReadColumn(stmt_, column, [&v](auto type, auto&&... arguments) {
        v = Value(type, std::forward<decltype(arguments)>(arguments)...);
    });
    return v;
}

// Each cell made in its place: a results block is thousands of them.
void Statement::AppendColumns(std::vector<Value>& to) const
{
    // Unlike ColumnCount this is 0 when there is no current row, so nothing is appended after Step
    // returned false.
    const int columns = sqlite3_data_count(stmt_);
    for (int i = 0; i < columns; ++i)
        ReadColumn(stmt_, i, [&to](auto type, auto&&... arguments) {
            to.emplace_back(type, std::forward<decltype(arguments)>(arguments)...);
        });
}

std::string Statement::ColumnName(int column) const { return Text(sqlite3_column_name(stmt_, column)); }
// Empty for a column computed by an expression, where SQLite gives a null pointer.
std::string Statement::OriginTable(int column) const { return Text(sqlite3_column_table_name(stmt_, column)); }
std::string Statement::OriginColumn(int column) const { return Text(sqlite3_column_origin_name(stmt_, column)); }
std::string Statement::DeclaredType(int column) const { return Text(sqlite3_column_decltype(stmt_, column)); }

}  // namespace driftsort
