#include "store/DatabaseConnections.h"

#include <system_error>
#include <utility>

#include "common/Log.h"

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
    return (ec ? absolute : canonical).lexically_normal().string();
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
    const auto found = std::as_const(*this).Find(file);
    return found == open_.cend() ? open_.end() : open_.find(found->first);
}

Database& DatabaseConnections::Get(const std::filesystem::path& file)
{
    auto it = Find(file);
    if (it != open_.end()) {
        const std::string changed = it->second.db->Changed();
        if (changed.empty()) return *it->second.db;
        // The connection only sees the old content (or an unlinked file).
        open_.erase(it);
        const std::string key = Key(file);
        std::error_code ec;
        if (!std::filesystem::exists(file, ec))
            unusable_.erase(key);  // its absence is reported plainly
        else
            unusable_[key] = changed;
        return Reopen(file, key, unusable_.count(key) ? unusable_[key] : std::string());
    }
    const std::string key = Key(file);
    return Reopen(file, key, unusable_.count(key) ? unusable_[key] : std::string());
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
                throw DatabaseError(file.string() + " is damaged: " + damage);
        }
    } catch (const DatabaseError& e) {
        if (changed.empty()) throw;
        throw DatabaseError(file.string() + " is no longer the database that was opened (" + changed +
                            "); nothing is stored into it until it is a valid database again: " + e.what());
    }
    if (!changed.empty() && log_)
        log_->Warning(Unit, file.string() + " changed outside DriftSort (" + changed +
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
    if (readOnly_.insert(key).second) open_.erase(key);
}

bool DatabaseConnections::Close(const std::filesystem::path& file)
{
    const std::string key = Key(file);
    // Whoever closes means to replace the file: what was wrong with it goes.
    unusable_.erase(key);
    auto it = open_.find(key);
    if (it == open_.end()) return true;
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
        Close(open_.begin()->first);
}

bool DatabaseConnections::IsOpen(const std::filesystem::path& file) const { return Find(file) != open_.end(); }

}  // namespace driftsort
