#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "store/FileIdentity.h"
#include "store/StoreErrors.h"
#include "store/Value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace driftsort {

// The layout this program writes and reads, recorded as PRAGMA user_version.
inline constexpr int SchemaVersion = 1;

enum class Access { ReadWrite, ReadOnly };

class Database;
class DerivedKeys;

// One prepared statement; finalised when it goes, or, when its connection
// keeps it (Database::Reuse), reset and its values cleared for the next use.
class Statement {
public:
    Statement(Database& db, sqlite3_stmt* stmt, bool* lent = nullptr) : db_(&db), stmt_(stmt), lent_(lent) {}
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    ~Statement();

    void Bind(int index, const Value& value);  // 1-based
    bool Step();                               // true while there is a row
    void Reset();                              // to run again with new values
    int ColumnCount() const;
    Value Column(int column) const;
    void AppendColumns(std::vector<Value>& to) const;  // every column of the row, in place
    std::string ColumnName(int column) const;
    std::string OriginTable(int column) const;   // empty for computed columns
    std::string OriginColumn(int column) const;  // empty for computed columns
    std::string DeclaredType(int column) const;

private:
    Database* db_;
    sqlite3_stmt* stmt_;
    bool* lent_;  // the keeping connection's mark; null for a statement of its own
};

// A keyed connection to one database file.
class Database {
public:
    // Opens an existing file (never creates one), sets the key and checks that
    // it is a measurement database of this program. A read-write connection
    // commits durably into the file itself (rollback journal, synchronous
    // FULL); a read-only one writes nothing.
    static std::unique_ptr<Database> Open(const std::filesystem::path& file, const std::string& password,
                                          Access access);
    // The same with the key of the file's salt taken from keys, derived there
    // once per salt; a file that the raw key does not open is opened with the
    // passphrase, as above.
    static std::unique_ptr<Database> Open(const std::filesystem::path& file, DerivedKeys& keys, Access access);

    // Creates a new, empty keyed file, for the owner only; fails when the
    // file exists.
    static std::unique_ptr<Database> Create(const std::filesystem::path& file, const std::string& password);

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The text goes to the engine as it is: a query text of the program's
    // dialect is given here as ExpandSelectAliases wrote it out (the
    // results dataset does so for its query text).
    Statement Prepare(const std::string& sql);
    // The same, for a text run again and again: the connection keeps a few
    // statements prepared until it closes. A text whose statement is in use
    // already gets one of its own.
    Statement Reuse(const std::string& sql);
    void Execute(const std::string& sql);  // runs every row of one statement (kept)
    int Changes() const;
    bool InTransaction() const;  // one begun and not yet ended, by a statement or by the engine

    // Copies a write-ahead log into the file and empties it; false when a
    // reader in another connection kept part of it. Nothing to do for a file
    // in rollback-journal mode.
    bool Checkpoint();

    // Empty while the file at File() is still the one this connection opened
    // and has changed only through it; else what is different (replaced,
    // removed, emptied, cut short, written by someone else). Cheap: file
    // status and the first bytes only.
    std::string Changed() const;
    // Takes the file's size and time as they are now as this connection's
    // own state; after every commit through it. Its first bytes stay those
    // read when it was opened: a commit never writes them.
    void NoteWritten();

    // The file as this connection last saw it: when it opened it, or after
    // its own last commit.
    const FileIdentity& Identity() const { return state_; }
    // True when the engine opened the file read-only although it was asked
    // for read-write (the file could not be opened for writing then).
    bool OpenedReadOnly() const;

    // Reads every page: empty when the file is sound, else the first fault.
    std::string Damage();

    const std::filesystem::path& File() const { return file_; }
    sqlite3* Handle() const { return db_; }

    // The error for a failed call with SQLite result code rc, naming the file
    // and, where it helps, what was being done.
    [[noreturn]] void Fail(int rc, const std::string& doing) const;

private:
    Database(std::filesystem::path file, sqlite3* db) : file_(std::move(file)), db_(db) {}
    FileIdentity ReadState(bool withHead) const;
    static std::unique_ptr<Database> Connect(const std::filesystem::path& file, const std::string& password,
                                             DerivedKeys* keys, int flags);
    static std::unique_ptr<Database> ConnectWith(const std::filesystem::path& file, const std::string& key, bool rawKey,
                                                 int flags);
    static std::unique_ptr<Database> OpenChecked(const std::filesystem::path& file, const std::string& password,
                                                 DerivedKeys* keys, Access access);
    void CheckLayout();
    void MakeDurable();

    struct Kept {
        sqlite3_stmt* stmt = nullptr;
        bool lent = false;
    };
    sqlite3_stmt* Compile(const std::string& sql);

    std::filesystem::path file_;
    sqlite3* db_;
    FileIdentity state_;
    std::map<std::string, Kept> kept_;  // by text; the nodes stay put while lent
};

}  // namespace driftsort
