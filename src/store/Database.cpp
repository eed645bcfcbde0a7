#include "store/Database.h"

#include <sqlite3.h>

#include <algorithm>
#include <system_error>

#include "common/Conversions.h"
#include "store/SqlDialect.h"
#include "store/SqlFunctions.h"

namespace driftsort {

namespace {

// Long enough to wait out another connection's commit, short enough for a
// GUI thread.
constexpr int BusyTimeoutMs = 500;

const char* const RequiredColumns[] = {"h", "a", "b", "c"};

}  // namespace

void Database::Fail(int rc, const std::string& doing) const
{
    const std::string file = file_.string();
    std::string what;
    switch (rc & 0xff) {
    case SQLITE_NOTADB:
        what = "cannot read " + file + ": the key (data password) is wrong or the file is not a DriftSort database";
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: what = file + " is locked by another program or connection"; break;
    case SQLITE_READONLY: what = file + " cannot be written (read-only)"; break;
    case SQLITE_CORRUPT: what = file + " is damaged (" + std::string(sqlite3_errstr(rc)) + ")"; break;
    default: what = file + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)); break;
    }
    throw DatabaseError(doing.empty() ? what : doing + ": " + what);
}

std::unique_ptr<Database> Database::Connect(const std::filesystem::path& file, const std::string& password, int flags)
{
    if (password.empty())
        throw DatabaseError("no data password is set for " + file.string() +
                            " (installation.ini, section database, key DataPassword)");
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(Utf8Path(file).c_str(), &raw, flags, nullptr);
    std::unique_ptr<Database> db(new Database(file, raw));
    if (rc != SQLITE_OK) db->Fail(rc, "opening");

    std::string escaped;
    for (char c : password)
        escaped += c == '\'' ? std::string("''") : std::string(1, c);
    std::string pragma = "PRAGMA key = '" + escaped + "'";
    const int keyed = sqlite3_exec(raw, pragma.c_str(), nullptr, nullptr, nullptr);
    std::fill(pragma.begin(), pragma.end(), '\0');
    std::fill(escaped.begin(), escaped.end(), '\0');
    if (keyed != SQLITE_OK) throw DatabaseError("cannot set the key of " + file.string());

    sqlite3_busy_timeout(raw, BusyTimeoutMs);
    if (const int f = RegisterJetFunctions(raw); f != SQLITE_OK) db->Fail(f, "adding the query functions");
    // The key is checked only when the schema is first read.
    db->Execute("SELECT count(*) FROM sqlite_master");
    return db;
}

std::unique_ptr<Database> Database::Open(const std::filesystem::path& file, const std::string& password, Access access)
{
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) throw DatabaseError("database file " + file.string() + " does not exist");
    if (!std::filesystem::is_regular_file(file, ec))
        throw DatabaseError("database file " + file.string() + " is not a file");
    auto db = Connect(file, password, access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
    db->CheckLayout();
    if (access == Access::ReadWrite)
        db->MakeDurable();
    else
        db->Execute("PRAGMA query_only = 1");
    return db;
}

std::unique_ptr<Database> Database::Create(const std::filesystem::path& file, const std::string& password)
{
    std::error_code ec;
    if (std::filesystem::exists(file, ec))
        throw DatabaseError("cannot create " + file.string() + ": it exists already");
    auto db = Connect(file, password, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db->MakeDurable();
    return db;
}

Database::~Database()
{
    if (db_) sqlite3_close_v2(db_);
}

void Database::CheckLayout()
{
    const std::string file = file_.string();
    Statement version = Prepare("PRAGMA user_version");
    version.Step();
    const Value v = version.Column(0);
    const auto* number = std::get_if<std::int64_t>(&v);
    if (!number || *number != SchemaVersion)
        throw DatabaseError(file + " has database layout version " + ValueText(v) + "; this program reads version " +
                            std::to_string(SchemaVersion) + " (is it a DriftSort measurement database?)");

    std::vector<std::string> columns;
    Statement info = Prepare("PRAGMA table_info(xxx)");
    while (info.Step())
        columns.push_back(AsciiLower(ValueText(info.Column(1))));
    if (columns.empty()) throw DatabaseError("table xxx is missing in " + file);
    std::string missing;
    for (const char* c : RequiredColumns)
        if (std::find(columns.begin(), columns.end(), c) == columns.end())
            missing += (missing.empty() ? "" : ", ") + std::string(c);
    if (!missing.empty()) throw DatabaseError("table xxx in " + file + " lacks column(s) " + missing);
}

void Database::MakeDurable()
{
    // Switching the journal mode writes the file: only when it is not WAL yet.
    std::string current;
    {
        Statement mode = Prepare("PRAGMA journal_mode");
        mode.Step();
        current = AsciiLower(ValueText(mode.Column(0)));
    }
    if (current != "wal") {
        Statement to = Prepare("PRAGMA journal_mode = WAL");
        to.Step();
        if (AsciiLower(ValueText(to.Column(0))) != "wal")
            throw DatabaseError("cannot switch " + file_.string() + " to write-ahead logging");
    }
    Execute("PRAGMA synchronous = FULL");
}

Statement Database::Prepare(const std::string& sql)
{
    const std::string text = ExpandSelectAliases(sql);
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db_, text.c_str(), int(text.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        Fail(rc, "");
    }
    return Statement(*this, stmt);
}

void Database::Execute(const std::string& sql)
{
    Statement s = Prepare(sql);
    while (s.Step()) {
    }
}

int Database::Changes() const { return sqlite3_changes(db_); }

bool Database::Checkpoint()
{
    Statement s = Prepare("PRAGMA wal_checkpoint(TRUNCATE)");
    if (!s.Step()) return true;
    const Value busy = s.Column(0);
    return std::holds_alternative<std::int64_t>(busy) && std::get<std::int64_t>(busy) == 0;
}

}  // namespace driftsort
