/*
 * Runs SQL straight on a keyed SQLCipher connection through the SQLite C interface, so that its
 * timings hold little beyond the engine's own work. The constructor sets the key, the query
 * functions and the journal settings, in that order. CommitRows and Query then take their
 * statements from a list searched by SQL text, so only the first call with a given text pays for
 * preparing it. A statement that fails to prepare or step ends in a std::runtime_error.
 */
#include "RawStore.h"

#include <sqlite3.h>

#include <stdexcept>

#include "store/SqlFunctions.h"

namespace driftsort::bench {

namespace {

std::string PragmaText(sqlite3* db, const char* pragma)
{
    sqlite3_stmt* s = nullptr;
    std::string value;
    if (sqlite3_prepare_v2(db, pragma, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(s, 0);
        if (text) value = reinterpret_cast<const char*>(text);
    }
    sqlite3_finalize(s);
    return value;
}

}  // namespace

JournalSettings ReadJournalSettings(sqlite3* db)
{
    return {PragmaText(db, "PRAGMA journal_mode"), PragmaText(db, "PRAGMA synchronous"),
            PragmaText(db, "PRAGMA wal_autocheckpoint")};
}

RawStore::RawStore(const std::filesystem::path& file, const std::string& password, const JournalSettings& journal)
{
    if (sqlite3_open_v2(file.string().c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        Fail("opening " + file.string());
    // A quote is doubled to stay inside the SQL literal: it's becomes 'it''s'.
    std::string escaped;
    for (char c : password)
        escaped += c == '\'' ? std::string("''") : std::string(1, c);
    Execute("PRAGMA key = '" + escaped + "'");
    Execute("SELECT count(*) FROM sqlite_master");
    // The query text calls iif and format; the engine has neither.
    if (RegisterJetFunctions(db_) != SQLITE_OK) Fail("adding the query functions");
    if (!journal.journalMode.empty()) Execute("PRAGMA journal_mode = " + journal.journalMode);
    if (!journal.synchronous.empty()) Execute("PRAGMA synchronous = " + journal.synchronous);
    if (!journal.walAutocheckpoint.empty()) Execute("PRAGMA wal_autocheckpoint = " + journal.walAutocheckpoint);
}

RawStore::~RawStore()
{
    // Statements go before the connection: sqlite3_close_v2 would otherwise keep it alive until
    // the last one is finalized.
    for (auto& s : statements_)
        sqlite3_finalize(s.second);
    sqlite3_close_v2(db_);
}

void RawStore::Fail(const std::string& doing) const
{
    throw std::runtime_error(doing + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory"));
}

void RawStore::Execute(const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string what = error ? error : "failed";
        sqlite3_free(error);
        throw std::runtime_error(sql.substr(0, 40) + ": " + what);
    }
}

// The store keeps ownership of the statement until its destructor. The reset on reuse also rewinds
// a statement that an earlier exception left halfway.
sqlite3_stmt* RawStore::Prepared(const std::string& sql)
{
    for (auto& s : statements_)
        if (s.first == sql) {
            sqlite3_reset(s.second);
            return s.second;
        }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) Fail("preparing");
    statements_.emplace_back(sql, stmt);
    return stmt;
}

// For statements that return no rows: SQLITE_ROW counts as a failure here too. The reset makes the
// statement ready for the next bindings.
void RawStore::Step(sqlite3_stmt* s, const char* doing)
{
    if (sqlite3_step(s) != SQLITE_DONE) Fail(doing);
    sqlite3_reset(s);
}

void RawStore::CommitRows(const std::string& column, const std::vector<std::pair<std::int64_t, double>>& rows)
{
    Step(Prepared("BEGIN IMMEDIATE"), "beginning");
    // A column name cannot be a bound parameter, so it becomes part of the text and each column
    // gets its own cached statement.
    sqlite3_stmt* s = Prepared("UPDATE xxx SET " + column + " = ? WHERE h = ?");
    for (const auto& [h, reading] : rows) {
        sqlite3_bind_double(s, 1, reading);
        sqlite3_bind_int64(s, 2, h);
        Step(s, "writing");
    }
    Step(Prepared("COMMIT"), "committing");
}

int RawStore::Query(const std::string& sql)
{
    sqlite3_stmt* s = Prepared(sql);
    const int columns = sqlite3_column_count(s);
    int rows = 0;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(s, c)) {
            case SQLITE_INTEGER: sink_ += std::uint64_t(sqlite3_column_int64(s, c)); break;
            case SQLITE_FLOAT: sink_ += std::uint64_t(sqlite3_column_double(s, c)); break;
            case SQLITE_TEXT:
                sink_ += *sqlite3_column_text(s, c);
                sink_ += std::uint64_t(sqlite3_column_bytes(s, c));
                break;
            default: break;
            }
        }
    }
    if (rc != SQLITE_DONE) Fail("querying");
    sqlite3_reset(s);
    return rows;
}

}  // namespace driftsort::bench
