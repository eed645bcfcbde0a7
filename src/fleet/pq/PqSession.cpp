/*
 * Runs SQL through libpq's asynchronous calls, with Wait sleeping on the socket between them. Wait
 * works in short slices, so that the stop flag and the deadline are looked at often. Open makes
 * the connection; Execute needs it, sends the statement and reads its results to the end. Failures
 * on a live connection go through Fail, which masks the password, closes the connection and
 * throws, so Open has to be called again after one.
 */
#include "fleet/pq/PqSession.h"

#include <algorithm>
#include <vector>

#include "fleet/FleetSettings.h"
#include "fleet/pq/PqLibrary.h"
#include "fleet/pq/SocketWait.h"

namespace driftsort {

namespace {

constexpr auto ConnectTime = std::chrono::seconds(15);
// One limit for the whole of Execute, sending and answers together, not for a single wait.
constexpr auto StatementTime = std::chrono::seconds(120);
constexpr int SliceMs = 100;  // how soon a stop is noticed

// libpq's messages run over lines ("...failed: ...\n\tIs the server running
// ..."); a log line holds them as one, each break a single space.
std::string Trimmed(const char* text)
{
    std::string s;
    bool pendingSpace = false;
    for (const char* p = text ? text : ""; *p; ++p) {
        const char c = *p;
        if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
            // A run of blanks is remembered and written only when another character follows, so
            // blanks at either end are dropped and those between two words become one space.
            pendingSpace = pendingSpace || !s.empty();
            continue;
        }
        if (pendingSpace) s += ' ';
        pendingSpace = false;
        s += c;
    }
    return s;
}

// The entries of a connection string that are set, password aside.
struct Entries {
    // Parallel lists: keys[i] belongs to values[i].
    std::vector<std::string> keys, values;
    bool password = false;
    bool valid = false;
};

Entries Parse(const PqLibrary& pq, const std::string& server)
{
    Entries e;
    char* error = nullptr;
    PQconninfoOption* options = pq.conninfoParse(server.c_str(), &error);
    // The message may quote the string, and the string may hold a password.
    if (error) pq.freemem(error);
    if (!options) return e;
    e.valid = true;
    for (const PQconninfoOption* o = options; o->keyword; ++o) {
        // libpq lists the keywords it knows, whether the string sets them or not; those without a
        // value are passed over.
        if (!o->val || !*o->val) continue;
        const std::string key = o->keyword;
        // Noted but not copied, so Describe cannot show it and Open can refuse the string.
        if (key == "password" || key == "sslpassword") {
            e.password = true;
            continue;
        }
        e.keys.push_back(key);
        e.values.push_back(o->val);
    }
    pq.conninfoFree(options);
    return e;
}

}  // namespace

PqSession::PqSession(PqSessionSettings settings, const std::atomic<bool>& stop)
    : pq_(LoadPqLibrary()), settings_(std::move(settings)), stop_(stop)
{
}

PqSession::~PqSession() { Close(); }

std::string PqSession::Describe() const
{
    const Entries e = Parse(pq_, settings_.server);
    if (!e.valid) return "an invalid connection string";
    std::string text;
    for (std::size_t i = 0; i < e.keys.size(); ++i) {
        const auto& k = e.keys[i];
        // Of host=db port=5432 sslmode=require, the text keeps host=db port=5432.
        if (k != "host" && k != "hostaddr" && k != "port" && k != "dbname" && k != "user") continue;
        text += (text.empty() ? "" : " ") + k + "=" + e.values[i];
    }
    return text.empty() ? "libpq's defaults" : text;
}

void PqSession::Open()
{
    // Frees an earlier connection, so that a session can be opened again after a failure.
    Close();
    Entries e = Parse(pq_, settings_.server);
    if (!e.valid) throw FleetError("the fleet server's connection string (Server=) is not one that libpq reads");
    if (e.password)
        throw FleetError(
            "the fleet server's connection string (Server=) holds a password, which is never taken from there: put "
            "it into the file that PasswordFile= names, or into ~/.pgpass");
    if (!settings_.passwordFile.empty()) {
        std::string error;
        auto password = ReadPasswordFile(settings_.passwordFile, error);
        if (!password) throw FleetError(error);
        // Kept in the member for Fail, which masks it in messages until Close clears it.
        password_ = std::move(*password);
        e.keys.push_back("password");
        e.values.push_back(password_);
    }
    // Added after the string's own entries: libpq takes the last value of a repeated keyword, so
    // text travels as UTF8 whatever the string says.
    e.keys.push_back("client_encoding");
    e.values.push_back("UTF8");
    // Being a fallback, it gives way to an application_name set in the string.
    e.keys.push_back("fallback_application_name");
    e.values.push_back(settings_.applicationName);
    std::vector<const char*> keys, values;
    // The pointers are taken once both lists are complete, since a growing vector may move its
    // strings.
    for (std::size_t i = 0; i < e.keys.size(); ++i) {
        keys.push_back(e.keys[i].c_str());
        values.push_back(e.values[i].c_str());
    }
    // libpq finds the end of the lists by the null keyword.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    conn_ = pq_.connectStartParams(keys.data(), values.data(), 0);
    std::fill(e.values.begin(), e.values.end(), std::string());
    if (!conn_) Fail("libpq could not start a connection");
    // The server's notices are no failures; libpq would print them on stderr.
    pq_.setNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    if (pq_.status(conn_) == CONNECTION_BAD) Fail(pq_.errorMessage(conn_));
    const Deadline deadline = std::chrono::steady_clock::now() + ConnectTime;
    // libpq wants the first wait to be for writing, before connectPoll is called at all.
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK) {
        if (state == PGRES_POLLING_FAILED) Fail(pq_.errorMessage(conn_));
        Wait(state == PGRES_POLLING_READING ? Direction::Read : Direction::Write, deadline, "connecting");
        state = pq_.connectPoll(conn_);
    }
    // Otherwise sending a large statement could block inside libpq, out of reach of stop and the
    // deadline.
    if (pq_.setnonblocking(conn_, 1) != 0) Fail(pq_.errorMessage(conn_));
}

void PqSession::Close()
{
    // The destructor, Open and Fail come here with or without a connection, hence the check and
    // the reset to null.
    if (conn_) pq_.finish(conn_);
    conn_ = nullptr;
    std::fill(password_.begin(), password_.end(), '\0');
    password_.clear();
}

void PqSession::Wait(Direction direction, Deadline deadline, const char* doing)
{
    for (;;) {
        if (stop_) Fail(std::string("stopped while ") + doing);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            Fail(std::string("the fleet server did not answer in time while ") + doing + " (" + Describe() + ")");
        // The socket is asked for each time, as libpq may change it while connecting. Either sets
        // both flags. With 40 ms left the wait is 40 ms; with 5000 ms left it is one slice.
        const auto ready = WaitForSocket(pq_.socket(conn_), direction != Direction::Write, direction != Direction::Read,
                                         int(std::min<long long>(left, SliceMs)));
        if (ready == SocketReady::Failed) Fail(std::string("the connection to the fleet server broke while ") + doing);
        // None means that the slice ran out, so stop and the deadline are checked again.
        if (ready != SocketReady::None) return;
    }
}

SqlRows PqSession::Rows(const PGresult* result) const
{
    SqlRows rows;
    const int fields = pq_.nfields(result), tuples = pq_.ntuples(result);
    for (int f = 0; f < fields; ++f)
        rows.columns.push_back(pq_.fname(result, f));
    rows.rows.reserve(std::size_t(tuples));
    for (int t = 0; t < tuples; ++t) {
        std::vector<SqlText> row;
        row.reserve(std::size_t(fields));
        for (int f = 0; f < fields; ++f) {
            // getvalue gives an empty string for NULL as well, so getisnull has to tell the two
            // apart.
            if (pq_.getisnull(result, t, f))
                row.emplace_back(std::nullopt);
            else
                row.emplace_back(std::string(pq_.getvalue(result, t, f), std::size_t(pq_.getlength(result, t, f))));
        }
        rows.rows.push_back(std::move(row));
    }
    return rows;
}

SqlRows PqSession::Execute(const std::string& sql, const std::vector<SqlText>& values)
{
    if (!conn_) throw FleetError("not connected to the fleet server");
    // A null pointer stands for NULL; the others point into values, which outlives the sending
    // call.
    std::vector<const char*> pointers;
    for (const auto& v : values)
        pointers.push_back(v ? v->c_str() : nullptr);
    // No parameter types are given, so the server infers them, helped by casts such as
    // $3::timestamp in SendRun.
    const int sent = values.empty() ? pq_.sendQuery(conn_, sql.c_str())
                                    : pq_.sendQueryParams(conn_, sql.c_str(), int(values.size()), nullptr,
                                                          pointers.data(), nullptr, nullptr, 0);
    if (!sent) Fail(pq_.errorMessage(conn_));
    const Deadline deadline = std::chrono::steady_clock::now() + StatementTime;
    for (;;) {
        const int flushed = pq_.flush(conn_);
        if (flushed == 0) break;
        if (flushed < 0) Fail(pq_.errorMessage(conn_));
        // Both directions matter here: a server that is busy sending may not read on until its
        // data is taken, and the two sides would wait for each other.
        Wait(Direction::Either, deadline, "sending");
        if (!pq_.consumeInput(conn_)) Fail(pq_.errorMessage(conn_));
    }
    SqlRows last;
    std::string error, sqlState;
    for (;;) {
        // getResult would block while isBusy holds, so the input is gathered first under the
        // deadline.
        while (pq_.isBusy(conn_)) {
            Wait(Direction::Read, deadline, "waiting for an answer");
            if (!pq_.consumeInput(conn_)) Fail(pq_.errorMessage(conn_));
        }
        PGresult* result = pq_.getResult(conn_);
        // The null result marks the end of the answers; libpq takes no new query before it was
        // reached.
        if (!result) break;
        switch (pq_.resultStatus(result)) {
        // A later result replaces an earlier one, so several statements return the rows of the
        // last.
        case PGRES_TUPLES_OK: last = Rows(result); break;
        case PGRES_COMMAND_OK:
        case PGRES_EMPTY_QUERY: last = SqlRows{}; break;
        default:
            // The first error is kept with its SQLSTATE and thrown after the loop, once this
            // result is cleared and the remaining ones are read.
            if (error.empty()) {
                error = Trimmed(pq_.resultErrorMessage(result));
                const char* state = pq_.resultErrorField(result, PG_DIAG_SQLSTATE);
                sqlState = state ? state : "";
                if (error.empty()) error = "the fleet server gave an unexpected answer";
            }
        }
        pq_.clear(result);
    }
    if (!error.empty()) Fail(error, sqlState);
    return last;
}

void PqSession::Fail(const std::string& message, std::string sqlState)
{
    std::string text = Trimmed(message.c_str());
    // Masking has to come before Close, which empties password_.
    if (password_.size() >= 3)
        for (auto at = text.find(password_); at != std::string::npos; at = text.find(password_, at))
            text.replace(at, password_.size(), "********");
    Close();
    throw FleetError(text, std::move(sqlState));
}

std::unique_ptr<SqlSession> MakePqSession(PqSessionSettings settings, const std::atomic<bool>& stop)
{
    return std::make_unique<PqSession>(std::move(settings), stop);
}

}  // namespace driftsort
