/*
 * Finds the tests' shared PostgreSQL server through the environment, makes a throwaway database on
 * a server, and runs statements there. PgDatabase connects to the postgres database to create its
 * own under a unique name and connects again to drop it; PgClient holds one connection and turns a
 * failed statement into an exception with the server's message. The password is read from its file
 * and travels beside the connection string, so the string can appear in error messages.
 */
#include "PgTestServer.h"

#include <libpq-fe.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

namespace driftsort::test {

namespace {

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

// Binary mode leaves a carriage return in place on every platform, so it is stripped here:
// "word\r\n" gives "word". A file that cannot be opened gives an empty string.
std::string ReadFirstLine(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return line;
}

std::string PgServer::ConnInfo(const std::string& database) const
{
    return "host=" + host + " port=" + port + " dbname=" + database + " user=" + user;
}

PgServer SharedPgServer()
{
    PgServer s;
#ifdef _WIN32
    s.host = "127.0.0.1";  // Wine has no Unix sockets
#else
    s.host = Env("DRIFTSORT_PG_SOCKET");
#endif
    s.port = Env("DRIFTSORT_PG_PORT");
    s.user = Env("DRIFTSORT_PG_USER");
    std::string file = Env("DRIFTSORT_PG_PASSWORD_FILE");
#ifdef _WIN32
    // Wine shows the Unix root as drive Z:, so "/tmp/pw" becomes "Z:/tmp/pw".
    if (!file.empty() && file.front() == '/') file = "Z:" + file;
#endif
    s.passwordFile = file;
    if (s.host.empty() || s.port.empty() || s.user.empty() || file.empty())
        throw std::runtime_error("DRIFTSORT_PG_* are not set: ./x test starts the fleet server of the tests");
    return s;
}

PgClient::PgClient(const PgServer& server, const std::string& database)
    : PgClient(server.ConnInfo(database), ReadFirstLine(server.passwordFile))
{
}

PgClient::PgClient(const std::string& connInfo, const std::string& password)
{
    const char* keys[] = {"dbname", "password", "client_encoding", nullptr};
    const char* values[] = {connInfo.c_str(), password.c_str(), "UTF8", nullptr};
    // The last argument, 1, lets libpq expand dbname as a whole connection string. The entries
    // after it override what the string says.
    conn_ = PQconnectdbParams(keys, values, 1);
    if (PQstatus(conn_) != CONNECTION_OK) {
        // The message belongs to the connection, so it is copied before PQfinish. The destructor
        // does not run when a constructor throws, hence the clean-up here.
        const std::string error = PQerrorMessage(conn_);
        PQfinish(conn_);
        throw std::runtime_error("cannot connect to " + connInfo + ": " + error);
    }
}

PgClient::~PgClient() { PQfinish(conn_); }

std::vector<PgRow> PgClient::Query(const std::string& sql, const std::vector<std::optional<std::string>>& values)
{
    std::vector<const char*> pointers;
    for (const auto& v : values)
        pointers.push_back(v ? v->c_str() : nullptr);
    PGresult* r = PQexecParams(conn_, sql.c_str(), int(values.size()), nullptr, pointers.data(), nullptr, nullptr, 0);
    const auto status = PQresultStatus(r);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        const std::string error = PQresultErrorMessage(r);
        PQclear(r);
        throw std::runtime_error(sql + ": " + error);
    }
    std::vector<PgRow> rows;
    for (int t = 0; t < PQntuples(r); ++t) {
        PgRow row;
        for (int f = 0; f < PQnfields(r); ++f)
            row.push_back(PQgetisnull(r, t, f) ? std::nullopt : std::optional<std::string>(PQgetvalue(r, t, f)));
        rows.push_back(std::move(row));
    }
    PQclear(r);
    return rows;
}

// A NULL in the first column comes back as an empty string; a result without rows throws.
std::string PgClient::Value(const std::string& sql, const std::vector<std::optional<std::string>>& values)
{
    const auto rows = Query(sql, values);
    if (rows.empty() || rows[0].empty()) throw std::runtime_error(sql + ": no rows");
    return rows[0][0].value_or("");
}

PgDatabase::PgDatabase(PgServer server) : server_(std::move(server))
{
    static std::atomic<int> counter{0};
    // The random part keeps test processes apart, the counter the databases within one process.
    // Small letters, digits and underscores need no quoting in the statements below.
    name_ = "driftsort_test_" + std::to_string(std::random_device{}() % 100000000) + "_" + std::to_string(++counter);
    PgClient admin(server_, "postgres");
    admin.Query("CREATE DATABASE " + name_ + " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'");
}

PgDatabase::~PgDatabase()
{
    try {
        PgClient admin(server_, "postgres");
        // FORCE ends connections that are still open, which would otherwise make the drop fail.
        admin.Query("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (const std::exception&) {
        // A server a test stopped takes its databases with it.
    }
}

}  // namespace driftsort::test
