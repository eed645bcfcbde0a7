#include "store/DatabaseConnections.h"

#include <system_error>

namespace driftsort {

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
    std::error_code ec;
    if (it != open_.end()) {
        if (std::filesystem::exists(file, ec)) return *it->second;
        open_.erase(it);  // the file went; its connection only sees the unlinked data
    }
    const Access access = readOnly_.count(key) ? Access::ReadOnly : Access::ReadWrite;
    auto db = Database::Open(file, password_, access);
    return *open_.emplace(key, std::move(db)).first->second;
}

void DatabaseConnections::SetReadOnly(const std::filesystem::path& file)
{
    const std::string key = Key(file);
    if (readOnly_.insert(key).second) open_.erase(key);
}

bool DatabaseConnections::Close(const std::filesystem::path& file)
{
    auto it = open_.find(Key(file));
    if (it == open_.end()) return true;
    bool emptied = true;
    if (!readOnly_.count(it->first)) {
        try {
            emptied = it->second->Checkpoint();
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
