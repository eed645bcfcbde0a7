#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct pg_conn PGconn;

namespace driftsort::test {

// Where a PostgreSQL server of the tests listens, as its superuser reaches it.
struct PgServer {
    std::string host;  // a socket folder, or 127.0.0.1
    std::string port;
    std::string user;
    std::filesystem::path passwordFile;  // its first line is the user's password

    // A libpq connection string without the password.
    std::string ConnInfo(const std::string& database) const;
};

// The server that ./x test starts (DRIFTSORT_PG_*): by its socket, or, for a
// Windows program, by TCP. Throws when the tests run without it.
PgServer SharedPgServer();

using PgRow = std::vector<std::optional<std::string>>;

// A connection of the tests' own, to look at what the server holds.
class PgClient {
public:
    PgClient(const PgServer& server, const std::string& database);
    PgClient(const std::string& connInfo, const std::string& password);
    ~PgClient();
    PgClient(const PgClient&) = delete;
    PgClient& operator=(const PgClient&) = delete;

    // Throws std::runtime_error with the server's message.
    std::vector<PgRow> Query(const std::string& sql, const std::vector<std::optional<std::string>>& values = {});
    // The first column of the first row.
    std::string Value(const std::string& sql, const std::vector<std::optional<std::string>>& values = {});

private:
    PGconn* conn_ = nullptr;
};

// A database of its own for one test, dropped at its end.
class PgDatabase {
public:
    explicit PgDatabase(PgServer server = SharedPgServer());
    ~PgDatabase();
    PgDatabase(const PgDatabase&) = delete;
    PgDatabase& operator=(const PgDatabase&) = delete;

    const PgServer& Server() const { return server_; }
    const std::string& Name() const { return name_; }
    std::string ConnInfo() const { return server_.ConnInfo(name_); }
    std::unique_ptr<PgClient> Connect() const { return std::make_unique<PgClient>(server_, name_); }

private:
    PgServer server_;
    std::string name_;
};

// A server of one test's own, which it stops, starts and kills: Debian's
// postgresql-15 in a temporary folder, run by nobody when the tests run as
// root, on a Unix socket only. POSIX only.
class OwnPgServer {
public:
    OwnPgServer();  // made and started
    ~OwnPgServer();
    OwnPgServer(const OwnPgServer&) = delete;
    OwnPgServer& operator=(const OwnPgServer&) = delete;

    const PgServer& Server() const { return server_; }
    void Start();
    void Stop();  // a clean shut-down
    void Kill();  // every server process ends at once, as in a crash; the next start recovers

private:
    void Control(const std::vector<std::string>& args);
    std::filesystem::path folder_;
    PgServer server_;
    bool running_ = false;
};

// Whether this platform's tests can make an OwnPgServer.
bool OwnPgServersAvailable();

std::string ReadFirstLine(const std::filesystem::path& file);

}  // namespace driftsort::test
