#pragma once
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "fleet/SqlSession.h"

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace driftsort {

struct PqLibrary;

struct PqSessionSettings {
    std::string server;                  // a libpq connection string without a password
    std::filesystem::path passwordFile;  // its first line is the password; empty: libpq's own (~/.pgpass)
    std::string applicationName;         // what the server shows for the connection, unless server names one
};

// A libpq connection whose every wait is cut into short slices: it gives up
// soon after stop is set, at a deadline, or when the connection breaks.
class PqSession final : public SqlSession {
public:
    // Throws FleetError when libpq cannot be loaded.
    PqSession(PqSessionSettings settings, const std::atomic<bool>& stop);
    ~PqSession() override;
    PqSession(const PqSession&) = delete;
    PqSession& operator=(const PqSession&) = delete;

    void Open() override;
    void Close() override;
    bool IsOpen() const override { return conn_ != nullptr; }
    SqlRows Execute(const std::string& sql, const std::vector<SqlText>& values = {}) override;
    std::string Describe() const override;

private:
    enum class Direction { Read, Write, Either };
    using Deadline = std::chrono::steady_clock::time_point;
    void Wait(Direction direction, Deadline deadline, const char* doing);
    SqlRows Rows(const PGresult* result) const;
    [[noreturn]] void Fail(const std::string& message, std::string sqlState = {});

    const PqLibrary& pq_;
    PqSessionSettings settings_;
    const std::atomic<bool>& stop_;
    PGconn* conn_ = nullptr;
    std::string password_;  // while connected; only to keep it out of messages
};

std::unique_ptr<SqlSession> MakePqSession(PqSessionSettings settings, const std::atomic<bool>& stop);

}  // namespace driftsort
