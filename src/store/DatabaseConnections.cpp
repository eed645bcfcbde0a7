#include "store/DatabaseConnections.h"

#include <system_error>

#include "common/Log.h"

namespace driftsort {

namespace {

constexpr const char* Unit = "database";

}  // namespace

DatabaseConnections::DatabaseConnections(std::string password) : password_(std::move(password)) {}

DatabaseConnections::~DatabaseConnections() { CloseAll(); }

std::string DatabaseConnections::Key(const std::filesystem::path& file)
{
    std::error_code ec;
    auto absolute = std::filesystem::absolute(file, ec);
    if (ec) absolute = file;
    auto canonical = std::filesystem::weakly_canonical(absolute, ec);
    return (ec ? absolute : canonical).lexically_normal().string();
}

Database& DatabaseConnections::Get(const std::filesystem::path& file)
{
    const std::string key = Key(file);
    auto it = open_.find(key);
    if (it != open_.end()) {
        const std::string changed = it->second.db->Changed();
        if (changed.empty()) return *it->second.db;
        // The connection only sees the old content (or an unlinked file).
        open_.erase(it);
        std::error_code ec;
        if (!std::filesystem::exists(file, ec))
            unusable_.erase(key);  // its absence is reported plainly
        else
            unusable_[key] = changed;
    }
    return Reopen(file, key, unusable_.count(key) ? unusable_[key] : std::string());
}

Database& DatabaseConnections::Reopen(const std::filesystem::path& file, const std::string& key,
                                      const std::string& changed)
{
    const Access access = readOnly_.count(key) ? Access::ReadOnly : Access::ReadWrite;
    std::unique_ptr<Database> db;
    try {
        db = Database::Open(file, password_, access);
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
    auto it = open_.find(Key(file));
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

bool DatabaseConnections::IsOpen(const std::filesystem::path& file) const { return open_.count(Key(file)) != 0; }

}  // namespace driftsort
