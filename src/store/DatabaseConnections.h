#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "store/Database.h"

namespace driftsort {

// Opening a keyed file costs tens of milliseconds, so each file keeps one
// open connection, keyed with the installation's data password.
class DatabaseConnections {
public:
    explicit DatabaseConnections(std::string password);
    ~DatabaseConnections();
    DatabaseConnections(const DatabaseConnections&) = delete;
    DatabaseConnections& operator=(const DatabaseConnections&) = delete;

    // The connection to file, opened (and checked) on first use. A file that
    // has gone since is opened afresh, so its absence is reported.
    // Throws DatabaseError.
    Database& Get(const std::filesystem::path& file);

    // Connections to file are read-only from now on: for files that must
    // never be written, such as the blank database.
    void SetReadOnly(const std::filesystem::path& file);

    // Checkpoints and releases the connection to file, so that the file can
    // be replaced. False when the WAL could not be emptied (another
    // connection still reads it); true when there was nothing to close.
    bool Close(const std::filesystem::path& file);
    void CloseAll();
    bool IsOpen(const std::filesystem::path& file) const;

private:
    static std::string Key(const std::filesystem::path& file);

    std::string password_;
    std::map<std::string, std::unique_ptr<Database>> open_;
    std::set<std::string> readOnly_;
};

}  // namespace driftsort
