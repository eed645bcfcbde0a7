#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "store/Database.h"
#include "store/DerivedKeys.h"
#include "store/FileIdentity.h"

namespace driftsort {

class Log;

// Opening a keyed file costs tens of milliseconds, so each file keeps one
// open connection, keyed with the installation's data password; the key of
// each salt is derived once for all of them.
class DatabaseConnections {
public:
    explicit DatabaseConnections(std::string password);
    // Connections of their own (another thread's) with keys derived once for
    // both; keys outlive them.
    explicit DatabaseConnections(DerivedKeys& keys);
    ~DatabaseConnections();
    DatabaseConnections(const DatabaseConnections&) = delete;
    DatabaseConnections& operator=(const DatabaseConnections&) = delete;

    // Where a file that was found changed and opened again is noted; the
    // failures are thrown.
    void SetLog(Log& log) { log_ = &log; }

    // The connection to file, opened (and checked) on first use. Before each
    // use the file is checked to be the one the connection opened: a file
    // that went, was replaced or was written by another program is opened
    // afresh and checked whole, so a damaged or foreign file is reported and
    // never written. Throws DatabaseError.
    Database& Get(const std::filesystem::path& file);

    // Counts the connections opened to file: a reader that kept rows of an
    // older count reads them again. 0 while none is open.
    std::uint64_t Generation(const std::filesystem::path& file) const;

    // Connections to file are read-only from now on: for files that must
    // never be written, such as the blank database.
    void SetReadOnly(const std::filesystem::path& file);

    // Releases the connection to file, so that the file can be replaced.
    // False when a write-ahead log could not be emptied (another connection
    // still reads it); true when there was nothing to close.
    bool Close(const std::filesystem::path& file);
    void CloseAll();
    bool IsOpen(const std::filesystem::path& file) const;

    // The keys derived so far; also for connections of one's own.
    DerivedKeys& Keys() { return keys_; }

private:
    struct Open {
        std::unique_ptr<Database> db;
        std::uint64_t generation = 0;
    };
    using Opened = std::map<std::string, Open>;
    // A file found changed outside: why, the file as its connection had
    // opened it, and as it was when the reason was last told.
    struct Unusable {
        std::string reason;
        FileIdentity opened;
        FileIdentity seen;
    };
    static std::string Key(const std::filesystem::path& file);
    Opened::iterator Find(const std::filesystem::path& file);
    Opened::const_iterator Find(const std::filesystem::path& file) const;
    Database& Reopen(const std::filesystem::path& file, const std::string& key, const std::string& changed);
    std::string Reason(const std::filesystem::path& file, const std::string& key);
    bool Close(Opened::iterator it);

    std::unique_ptr<DerivedKeys> ownKeys_;
    DerivedKeys& keys_;
    Log* log_ = nullptr;
    Opened open_;
    std::set<std::string> readOnly_;
    std::map<std::string, Unusable> unusable_;  // until a good open
    std::uint64_t opened_ = 0;
};

}  // namespace driftsort
