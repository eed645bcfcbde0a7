#include <sqlite3.h>

#include <utility>

#include "store/Database.h"

namespace driftsort {

namespace {

std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

}  // namespace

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
    sqlite3_clear_bindings(stmt_);
    *lent_ = false;
}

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
    db_->Fail(rc, "");
}

void Statement::Reset()
{
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int Statement::ColumnCount() const { return sqlite3_column_count(stmt_); }

Value Statement::Column(int column) const
{
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER: return std::int64_t{sqlite3_column_int64(stmt_, column)};
    case SQLITE_FLOAT: return sqlite3_column_double(stmt_, column);
    case SQLITE_NULL: return std::monostate{};
    default: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
        return std::string(p ? p : "", std::size_t(sqlite3_column_bytes(stmt_, column)));
    }
    }
}

std::string Statement::ColumnName(int column) const { return Text(sqlite3_column_name(stmt_, column)); }
std::string Statement::OriginTable(int column) const { return Text(sqlite3_column_table_name(stmt_, column)); }
std::string Statement::OriginColumn(int column) const { return Text(sqlite3_column_origin_name(stmt_, column)); }
std::string Statement::DeclaredType(int column) const { return Text(sqlite3_column_decltype(stmt_, column)); }

}  // namespace driftsort
