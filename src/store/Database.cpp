#include "store/Database.h"

#include <sqlite3.h>

#include <algorithm>
#include <system_error>

#include "common/Conversions.h"
#include "common/PathText.h"
#include "store/DerivedKeys.h"
#include "store/SqlFunctions.h"

namespace driftsort {

namespace {

// Long enough to wait out another connection's commit, short enough for a
// GUI thread.
constexpr int BusyTimeoutMs = 500;

const char* const RequiredColumns[] = {"h", "a", "b", "c"};

// A batch runs a handful of texts (BEGIN, UPDATE, COMMIT, the results
// query); more than this means texts made up on the fly, not worth keeping.
constexpr std::size_t KeptStatements = 16;

}  // namespace

void Database::Fail(int rc, const std::string& doing) const
{
    const std::string file = Utf8FromPath(file_);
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

// key is a passphrase, or with rawKey the text x'<hex digits>' of a derived key.
std::unique_ptr<Database> Database::ConnectWith(const std::filesystem::path& file, const std::string& key, bool rawKey,
                                                int flags)
{
    sqlite3* raw = nullptr;
    // SQLite takes file names in UTF-8 on every platform.
    const int rc = sqlite3_open_v2(Utf8FromPath(file).c_str(), &raw, flags, nullptr);
    std::unique_ptr<Database> db(new Database(file, raw));
    if (rc != SQLITE_OK) db->Fail(rc, "opening");

    // Built in one buffer, which is wiped: the key leaves no copy behind.
    // A raw key goes in double quotes, a passphrase as a quoted text.
    std::string pragma;
    pragma.reserve(16 + 2 * key.size());
    pragma += rawKey ? "PRAGMA key = \"" : "PRAGMA key = '";
    for (char c : key) {
        pragma += c;
        if (c == '\'' && !rawKey) pragma += c;
    }
    pragma += rawKey ? '"' : '\'';
    const int keyed = sqlite3_exec(raw, pragma.c_str(), nullptr, nullptr, nullptr);
    Wipe(pragma);
    if (keyed != SQLITE_OK) throw DatabaseError("cannot set the key of " + Utf8FromPath(file));

    sqlite3_busy_timeout(raw, BusyTimeoutMs);
    if (const int f = RegisterJetFunctions(raw); f != SQLITE_OK) db->Fail(f, "adding the query functions");
    // The key is checked only when the schema is first read.
    db->Execute("SELECT count(*) FROM sqlite_master");
    return db;
}

std::unique_ptr<Database> Database::Connect(const std::filesystem::path& file, const std::string& password,
                                            DerivedKeys* keys, int flags)
{
    if (password.empty())
        throw DatabaseError("no data password is set for " + Utf8FromPath(file) +
                            " (installation.ini, section database, key DataPassword)");
    const auto salt = keys ? SaltOf(file) : std::nullopt;
    if (salt) {
        std::string key = keys->RawKeyText(*salt);
        try {
            auto db = ConnectWith(file, key, true, flags);
            Wipe(key);
            return db;
        } catch (const DatabaseError&) {
            // Replaced since its salt was read, or made with other settings:
            // the passphrase decides, and reports what is wrong.
            Wipe(key);
        }
    }
    return ConnectWith(file, password, false, flags);
}

std::unique_ptr<Database> Database::Open(const std::filesystem::path& file, const std::string& password, Access access)
{
    return OpenChecked(file, password, nullptr, access);
}

std::unique_ptr<Database> Database::Open(const std::filesystem::path& file, DerivedKeys& keys, Access access)
{
    return OpenChecked(file, keys.Passphrase(), &keys, access);
}

std::unique_ptr<Database> Database::OpenChecked(const std::filesystem::path& file, const std::string& password,
                                                DerivedKeys* keys, Access access)
{
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        throw DatabaseError("database file " + Utf8FromPath(file) + " does not exist");
    if (!std::filesystem::is_regular_file(file, ec))
        throw DatabaseError("database file " + Utf8FromPath(file) + " is not a file");
    auto db = Connect(file, password, keys, access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
    db->CheckLayout();
    if (access == Access::ReadWrite) {
        // Nothing is written into a file that is not whole.
        if (const std::string damage = db->Damage(); !damage.empty())
            throw DatabaseError(Utf8FromPath(file) + " is damaged: " + damage);
        db->MakeDurable();
    } else {
        db->Execute("PRAGMA query_only = 1");
    }
    db->NoteWritten();
    return db;
}

std::unique_ptr<Database> Database::Create(const std::filesystem::path& file, const std::string& password)
{
    std::error_code ec;
    if (std::filesystem::exists(file, ec))
        throw DatabaseError("cannot create " + Utf8FromPath(file) + ": it exists already");
    auto db = Connect(file, password, nullptr, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // Readings are for the station's operator only; the journal takes the
    // file's mode.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
    if (ec) throw DatabaseError("cannot make " + Utf8FromPath(file) + " private to its owner: " + ec.message());
    db->MakeDurable();
    db->NoteWritten();
    return db;
}

Database::~Database()
{
    // No statement outlives its connection.
    for (auto& [sql, kept] : kept_)
        sqlite3_finalize(kept.stmt);
    if (db_) sqlite3_close_v2(db_);
}

void Database::CheckLayout()
{
    const std::string file = Utf8FromPath(file_);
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
    // A rollback journal keeps every commit in the file itself: a copy of
    // the file alone holds everything stored, and no log beside it can bring
    // old pages back over a file copied in by hand. Write-ahead logging
    // persists in the file, so files made in that mode are switched here.
    Statement to = Prepare("PRAGMA journal_mode = TRUNCATE");
    to.Step();
    if (AsciiLower(ValueText(to.Column(0))) != "truncate")
        throw DatabaseError("cannot switch " + Utf8FromPath(file_) +
                            " to a rollback journal (is it open in another program?)");
    Execute("PRAGMA synchronous = FULL");
}

sqlite3_stmt* Database::Compile(const std::string& sql)
{
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        Fail(rc, "");
    }
    return stmt;
}

Statement Database::Prepare(const std::string& sql) { return Statement(*this, Compile(sql)); }

Statement Database::Reuse(const std::string& sql)
{
    auto it = kept_.find(sql);
    if (it == kept_.end()) {
        if (kept_.size() >= KeptStatements) {
            for (auto k = kept_.begin(); k != kept_.end();) {
                if (k->second.lent) {
                    ++k;
                    continue;
                }
                sqlite3_finalize(k->second.stmt);
                k = kept_.erase(k);
            }
        }
        sqlite3_stmt* stmt = Compile(sql);
        it = kept_.emplace(sql, Kept{stmt, false}).first;
    }
    if (it->second.lent) return Prepare(sql);
    it->second.lent = true;
    return Statement(*this, it->second.stmt, &it->second.lent);
}

void Database::Execute(const std::string& sql)
{
    Statement s = Reuse(sql);
    while (s.Step()) {
    }
}

int Database::Changes() const { return sqlite3_changes(db_); }
bool Database::InTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

bool Database::Checkpoint()
{
    Statement s = Prepare("PRAGMA wal_checkpoint(TRUNCATE)");
    if (!s.Step()) return true;
    const Value busy = s.Column(0);
    return std::holds_alternative<std::int64_t>(busy) && std::get<std::int64_t>(busy) == 0;
}

FileIdentity Database::ReadState(bool withHead) const
{
    FileIdentity s;
    s.regularFile = true;  // the path names the connection's own file
    std::error_code ec;
    s.size = std::filesystem::file_size(file_, ec);
    if (ec) return s;
    s.written = std::filesystem::last_write_time(file_, ec);
    if (ec) return s;
    if (!withHead) {
        s.head = state_.head;
        s.valid = state_.valid;
        return s;
    }
    // Through the connection's own handle: no second descriptor on the file,
    // whose closing would drop the engine's locks on it. Callers check first
    // that the path still names that file.
    sqlite3_file* handle = nullptr;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &handle) != SQLITE_OK || !handle ||
        !handle->pMethods)
        return s;
    char head[IdentityHeadBytes] = {};
    const int rc = handle->pMethods->xRead(handle, head, int(sizeof head), 0);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return s;
    s.head.assign(head, std::size_t(std::min<std::uintmax_t>(s.size, sizeof head)));
    s.valid = true;
    return s;
}

// A file made empty gets its first bytes with its first commit.
void Database::NoteWritten() { state_ = ReadState(!state_.valid || state_.head.size() < IdentityHeadBytes); }

std::string Database::Changed() const
{
    // The engine compares the file at the path with its own handle's (one
    // stat); only a file that moved needs telling apart.
    int moved = 0;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved) {
        std::error_code ec;
        const auto status = std::filesystem::status(file_, ec);
        if (!std::filesystem::exists(status)) return "it has been removed";
        if (!std::filesystem::is_regular_file(status)) return "it is no longer a file";
        if (moved) return "another file has been put in its place";
    }
    return IdentityChange(state_, ReadState(true));
}

bool Database::OpenedReadOnly() const { return db_ && sqlite3_db_readonly(db_, "main") == 1; }

std::string Database::Damage()
{
    try {
        Statement check = Prepare("PRAGMA quick_check");
        std::string faults;
        while (check.Step()) {
            const std::string line = ValueText(check.Column(0));
            if (line == "ok") continue;
            faults += (faults.empty() ? "" : "; ") + line;
            if (faults.size() > 300) break;
        }
        return faults;
    } catch (const DatabaseError& e) {
        return e.what();
    }
}

}  // namespace driftsort
