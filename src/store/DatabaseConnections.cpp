#include "store/DatabaseConnections.h"

#include <system_error>
#include <utility>

#include "common/Log.h"
#include "common/PathText.h"

namespace driftsort {

namespace {

constexpr const char* Unit = "database";

}  // namespace

DatabaseConnections::DatabaseConnections(std::string password)
    : ownKeys_(std::make_unique<DerivedKeys>(std::move(password))), keys_(*ownKeys_)
{
}

DatabaseConnections::DatabaseConnections(DerivedKeys& keys) : keys_(keys) {}

DatabaseConnections::~DatabaseConnections() { CloseAll(); }

std::string DatabaseConnections::Key(const std::filesystem::path& file)
{
    std::error_code ec;
    auto absolute = std::filesystem::absolute(file, ec);
    if (ec) absolute = file;
    auto canonical = std::filesystem::weakly_canonical(absolute, ec);
    // UTF-8: a narrow Windows path string does not read back as the same path.
    return Utf8FromPath((ec ? absolute : canonical).lexically_normal());
}

// A connection keeps the path it was opened with resolved: asked again by
// that same absolute path, it is found without resolving it anew, since its
// own checks (Database::Changed) notice another file put there. Other
// spellings of the path are resolved.
DatabaseConnections::Opened::const_iterator DatabaseConnections::Find(const std::filesystem::path& file) const
{
    if (file.is_absolute())
        for (auto it = open_.begin(); it != open_.end(); ++it)
            if (it->second.db->File().native() == file.native()) return it;
    return open_.find(Key(file));
}

DatabaseConnections::Opened::iterator DatabaseConnections::Find(const std::filesystem::path& file)
{
    // The search is written once, in the const overload; the second lookup only turns its result
    // into a mutable iterator. The end case comes first because found->first must not be read
    // there.
    const auto found = std::as_const(*this).Find(file);
    return found == open_.cend() ? open_.end() : open_.find(found->first);
}

Database& DatabaseConnections::Get(const std::filesystem::path& file)
{
    auto it = Find(file);
    if (it != open_.end()) {
        Database& db = *it->second.db;
        const std::string changed = db.Changed();
        if (changed.empty()) {
            // The engine opens a file it cannot write read-only: once the
            // file can be written again, a new connection writes.
            if (!db.OpenedReadOnly() || readOnly_.count(it->first)) return db;
            const std::string key = it->first;
            open_.erase(it);
            return Reopen(file, key, {});
        }
        // The connection only sees the old content (or an unlinked file).
        const FileIdentity opened = db.Identity();
        open_.erase(it);
        const std::string key = Key(file);
        std::error_code ec;
        if (!std::filesystem::exists(file, ec))
            unusable_.erase(key);  // its absence is reported plainly
        else
            unusable_[key] = Unusable{changed, opened, ReadFileIdentity(file)};
        return Reopen(file, key, changed);
    }
    const std::string key = Key(file);
    return Reopen(file, key, Reason(file, key));
}

// Found changed before and not opened since: a further change since then is
// told against the file the last connection had opened.
std::string DatabaseConnections::Reason(const std::filesystem::path& file, const std::string& key)
{
    auto u = unusable_.find(key);
    if (u == unusable_.end()) return {};
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        unusable_.erase(u);
        return {};
    }
    const FileIdentity now = ReadFileIdentity(file);
    if (now != u->second.seen) {
        u->second.reason = IdentityChange(u->second.opened, now);
        u->second.seen = now;
    }
    return u->second.reason;
}

Database& DatabaseConnections::Reopen(const std::filesystem::path& file, const std::string& key,
                                      const std::string& changed)
{
    const Access access = readOnly_.count(key) ? Access::ReadOnly : Access::ReadWrite;
    std::unique_ptr<Database> db;
    try {
        db = Database::Open(file, keys_, access);
        if (!changed.empty() && access == Access::ReadOnly) {
            if (const std::string damage = db->Damage(); !damage.empty())
                throw DatabaseError(Utf8FromPath(file) + " is damaged: " + damage);
        }
    } catch (const DatabaseError& e) {
        if (changed.empty()) throw;
        throw DatabaseError(Utf8FromPath(file) + " is no longer the database that was opened (" + changed +
                            "); nothing is stored into it until it is a valid database again: " + e.what());
    }
    if (!changed.empty() && log_)
        log_->Warning(Unit, Utf8FromPath(file) + " changed outside DriftSort (" + changed +
                                "); it is a valid database and is used from now on");
    unusable_.erase(key);
    auto& entry = open_[key];
    entry.db = std::move(db);
    entry.generation = ++opened_;
    return *entry.db;
}

std::uint64_t DatabaseConnections::Generation(const std::filesystem::path& file) const
{
    auto it = Find(file);
    return it == open_.end() ? 0 : it->second.generation;
}

void DatabaseConnections::SetReadOnly(const std::filesystem::path& file)
{
    const std::string key = Key(file);
    // Only the first call for a file drops its connection, so that the next Get opens it
    // read-only; repeated calls leave it open.
    if (readOnly_.insert(key).second) open_.erase(key);
}

bool DatabaseConnections::Close(const std::filesystem::path& file)
{
    const std::string key = Key(file);
    // Whoever closes means to replace the file: what was wrong with it goes.
    unusable_.erase(key);
    const auto it = open_.find(key);
    return it == open_.end() || Close(it);
}

bool DatabaseConnections::Close(Opened::iterator it)
{
    bool emptied = true;
    if (!readOnly_.count(it->first)) {
        try {
            emptied = it->second.db->Checkpoint();
        } catch (const DatabaseError&) {
            emptied = false;
        }
    }
    open_.erase(it);
    return emptied;
}

void DatabaseConnections::CloseAll()
{
    while (!open_.empty())
        Close(open_.begin());
}

bool DatabaseConnections::IsOpen(const std::filesystem::path& file) const { return Find(file) != open_.end(); }

}  // namespace driftsort
