#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace driftsort {

// The server could not be reached, refused the login, or failed a statement.
// The message never holds a password.
struct FleetError : std::runtime_error {
    explicit FleetError(const std::string& message, std::string code = {})
        : std::runtime_error(message), sqlState(std::move(code))
    {
    }
    std::string sqlState;  // the server's SQLSTATE; empty when no server answered

    // The server refused the values sent (a data exception or a violated
    // constraint): sending the same again fails the same way.
    bool RefusesData() const { return sqlState.rfind("22", 0) == 0 || sqlState.rfind("23", 0) == 0; }
};

using SqlText = std::optional<std::string>;  // a value in text form; empty for NULL

struct SqlRows {
    std::vector<std::string> columns;
    std::vector<std::vector<SqlText>> rows;
};

// One connection to the fleet server. Each platform's build brings one.
class SqlSession {
public:
    virtual ~SqlSession() = default;

    // Connects; throws FleetError.
    virtual void Open() = 0;
    // Ends the connection; a transaction still open is rolled back.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    // Runs sql with the values of $1, $2, ... (one statement), or, without
    // values, the one or more statements of sql; the rows of the last one.
    // Throws FleetError and then is closed.
    virtual SqlRows Execute(const std::string& sql, const std::vector<SqlText>& values = {}) = 0;

    // Where it connects, for the log: host, port, database and user.
    virtual std::string Describe() const = 0;
};

}  // namespace driftsort
