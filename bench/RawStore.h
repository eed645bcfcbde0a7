#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace driftsort::bench {

// The journal settings a connection runs with, read from the program's own
// connection so that the lower bounds do the same writes as it does.
struct JournalSettings {
    std::string journalMode;
    std::string synchronous;
    std::string walAutocheckpoint;
};
JournalSettings ReadJournalSettings(sqlite3* db);

// The engine's own work and nothing else: a keyed SQLCipher connection with
// its statements prepared once, the lower bound of what the program does.
class RawStore {
public:
    RawStore(const std::filesystem::path& file, const std::string& password, const JournalSettings& journal);
    ~RawStore();
    RawStore(const RawStore&) = delete;
    RawStore& operator=(const RawStore&) = delete;

    // One durable commit of the rows given: column (a, b or c) of each row h,
    // in one transaction, the statement prepared once.
    void CommitRows(const std::string& column, const std::vector<std::pair<std::int64_t, double>>& rows);
    // Runs sql to its end and reads every column of every row; the number
    // of rows.
    int Query(const std::string& sql);
    // Runs every statement of sql, for setting up a table.
    void Execute(const std::string& sql);
    sqlite3* Handle() const { return db_; }

private:
    sqlite3_stmt* Prepared(const std::string& sql);
    void Step(sqlite3_stmt* s, const char* doing);
    [[noreturn]] void Fail(const std::string& doing) const;

    sqlite3* db_ = nullptr;
    std::vector<std::pair<std::string, sqlite3_stmt*>> statements_;
    std::uint64_t sink_ = 0;  // keeps the column reads from being optimised away
};

}  // namespace driftsort::bench
