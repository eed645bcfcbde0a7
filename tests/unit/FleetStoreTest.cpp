// What the fleet client sends, in which order, and how a failure ends it: a
// scripted server, so each step can fail on its own.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "FakeSqlSession.h"
#include "fleet/FleetQueries.h"
#include "fleet/FleetSchema.h"
#include "fleet/FleetStore.h"
#include "fleet/RunRecord.h"

using namespace driftsort;
using namespace driftsort::test;

namespace {

// Searching backwards from position 0 can only match at the very start, so the rest of a long
// statement is not scanned.
bool Starts(const std::string& sql, const std::string& prefix) { return sql.rfind(prefix, 0) == 0; }

// A server whose schema is at version, answering what UpgradeFleetSchema asks.
std::function<SqlRows(const FakeSqlSession::Sent&)> ServerAt(int& version, const std::string& encoding = "UTF8")
{
    // The version is held by reference, so the caller's variable must outlive the session's use of
    // this function, and tests can read there how far an upgrade came. The encoding is copied
    // because its argument may be a temporary.
    return [&version, encoding](const FakeSqlSession::Sent& s) -> SqlRows {
        // "t" and "f" are how PostgreSQL writes a boolean as text.
        if (Starts(s.sql, "SELECT EXISTS")) return One(version > 0 ? "t" : "f");
        if (Starts(s.sql, "SELECT coalesce(max(version)")) return One(std::to_string(version));
        if (Starts(s.sql, "SELECT pg_encoding_to_char")) return One(encoding);
        // Recording a step raises the version, so a later question for the maximum gets the new
        // number.
        if (Starts(s.sql, "INSERT INTO driftsort.schema_version")) version = std::stoi(*s.values.at(0));
        // Everything else, such as BEGIN, CREATE or COMMIT, succeeds without rows.
        return {};
    };
}

// Each statement by its first word, a SELECT by its first two.
std::vector<std::string> Statements(const FakeSqlSession& s)
{
    std::vector<std::string> out;
    for (const auto& sent : s.sent) {
        // Some statements start with a line break, which would otherwise be taken for the end of
        // an empty first word.
        const std::string sql = sent.sql.substr(sent.sql.find_first_not_of(" \n"));
        const auto first = sql.find_first_of(" \n");
        // "SELECT EXISTS (..." is cut to "SELECT EXISTS". Where no further blank follows, the
        // search finds nothing and the whole statement is kept, as with "BEGIN" or the lock call
        // with its number.
        const auto end = Starts(sql, "SELECT") ? sql.find_first_of(" \n", first + 1) : first;
        out.push_back(sql.substr(0, end));
    }
    return out;
}

}  // namespace

TEST(FleetStoreTest, AnUpgradeAppliesTheMissingStepsInOneTransactionUnderTheLock)
{
    int version = 0;
    FakeSqlSession session;
    session.answer = ServerAt(version);
    EXPECT_EQ(UpgradeFleetSchema(session), LatestFleetSchema());
    EXPECT_EQ(version, LatestFleetSchema());
    const auto statements = Statements(session);
    ASSERT_GE(statements.size(), 6u);
    const auto begin = std::find(statements.begin(), statements.end(), "BEGIN");
    ASSERT_NE(begin, statements.end());
    // The lock has to be the first thing in the transaction, so that clients starting together
    // upgrade one after the other. PostgreSQL releases this kind of lock by itself when the
    // transaction ends.
    EXPECT_EQ(begin[1], "SELECT pg_advisory_xact_lock(7305428110342217216)");
    EXPECT_EQ(statements.back(), "COMMIT");
    // The version is read again under the lock: another client may have upgraded meanwhile.
    EXPECT_EQ(begin[2], "SELECT EXISTS");
    EXPECT_EQ(session.closes, 0);
}

TEST(FleetStoreTest, AServerAtTheLatestOrANewerVersionGetsNoWrite)
{
    // A schema three versions ahead belongs to a newer client. It is left as it is, and its own
    // version is returned.
    for (int at : {LatestFleetSchema(), LatestFleetSchema() + 3}) {
        int version = at;
        FakeSqlSession session;
        session.answer = ServerAt(version);
        EXPECT_EQ(UpgradeFleetSchema(session), at);
        // Not even a BEGIN is sent, so an account that may only read can pass this check.
        for (const auto& s : session.sent)
            EXPECT_TRUE(Starts(s.sql, "SELECT")) << s.sql;
    }
}

TEST(FleetStoreTest, AStepThatFailsRollsTheUpgradeBackAndSaysWhy)
{
    int version = 0;
    FakeSqlSession session;
    const auto normal = ServerAt(version);
    // Only the statement that creates the schema fails; the questions before it get their usual
    // answers, so the upgrade is already under way.
    session.answer = [&](const FakeSqlSession::Sent& s) -> SqlRows {
        if (s.sql.find("CREATE SCHEMA driftsort") != std::string::npos)
            throw FleetError("permission denied for database fleet", "42501");
        return normal(s);
    };
    try {
        UpgradeFleetSchema(session);
        FAIL() << "no error";
    } catch (const FleetError& e) {
        // The server's state code has to come through unchanged. A missing permission is no
        // objection to the data, so it must not count as the server refusing it.
        EXPECT_EQ(e.sqlState, "42501");
        EXPECT_FALSE(e.RefusesData());
    }
    // The failure comes before any step is recorded, so the scripted version has not moved.
    EXPECT_EQ(version, 0);
    EXPECT_FALSE(session.IsOpen());
    for (const auto& s : session.sent)
        EXPECT_FALSE(Starts(s.sql, "COMMIT"));
}

TEST(FleetStoreTest, ADatabaseThatCannotHoldTheVerdictTextsIsNamed)
{
    int version = 0;
    FakeSqlSession session;
    session.answer = ServerAt(version, "LATIN1");
    try {
        UpgradeFleetSchema(session);
        FAIL() << "no error";
    } catch (const FleetError& e) {
        EXPECT_NE(std::string(e.what()).find("LATIN1"), std::string::npos) << e.what();
    }
    // The encoding is judged before a transaction is opened, so an unsuitable database is left
    // untouched.
    const auto statements = Statements(session);
    EXPECT_EQ(std::find(statements.begin(), statements.end(), "BEGIN"), statements.end());
}

TEST(FleetStoreTest, ARunGoesInOneTransactionWithItsParametersOrWithout)
{
    RunRecord run{
        "east", "2024-05-01_101500.mdb", "2024-05-01 10:15:00", WorkingParameters{25, -45, 85, 768, 11.2}, {}};
    // Each component lacks a different value, so a gap that is dropped or put in the wrong place
    // would show in the arrays.
    run.components = {{1, 100.5, std::nullopt, -3}, {2, std::nullopt, 0.1, 1e300}};
    FakeSqlSession session;
    session.answer = [](const FakeSqlSession::Sent& s) -> SqlRows {
        // The answer holds the numbers of runs and components stored, and SendRun compares them
        // with what it sent.
        if (Starts(s.sql, "\nWITH new_run")) return SqlRows{{"runs", "components"}, {{"1", "2"}}};
        return {};
    };
    EXPECT_TRUE(SendRun(session, run));
    ASSERT_EQ(Statements(session), (std::vector<std::string>{"BEGIN", "WITH", "COMMIT"}));
    const auto& v = session.sent[1].values;
    // Values 3 to 7 are the working parameters in the statement's own order, not that of the
    // struct, and "2" is the number of components. The components travel by column: 100.5 and a
    // missing value become "{100.5,NULL}", so position n in each array belongs to the same
    // component.
    EXPECT_EQ(v, (std::vector<SqlText>{"east", "2024-05-01_101500.mdb", "2024-05-01 10:15:00", "768", "11.2", "25",
                                       "-45", "85", "2", "{1,2}", "{100.5,NULL}", "{NULL,0.1}", "{-3,1e+300}"}));
    // A run kept before there were parameters files.
    run.params.reset();
    // Emptied so that index 1 is again the statement after BEGIN, this time of the second run.
    session.sent.clear();
    EXPECT_TRUE(SendRun(session, run));
    // Missing parameters are sent as null values in their usual places, so the later values keep
    // their positions.
    for (std::size_t i = 3; i < 8; ++i)
        EXPECT_EQ(session.sent[1].values[i], std::nullopt) << i;
}

TEST(FleetStoreTest, ARunTheServerHasIsReportedAndAShortCountIsNeverCommitted)
{
    RunRecord run{"east", "a.mdb", "2024-05-01 10:15:00", {}, {{1, 1, 2, 3}, {2, 1, 2, 3}}};
    // The run has two components. No run stored means the server already had it, which gives
    // false; one run with two components gives true. One run with a single component, or a count
    // that is null, has to end in an error.
    for (const auto& [answer, result] :
         std::vector<std::pair<std::vector<SqlText>, std::optional<bool>>>{{{"0", "0"}, false},
                                                                           {{"1", "2"}, true},
                                                                           {{"1", "1"}, std::nullopt},
                                                                           {{std::nullopt, "2"}, std::nullopt}}) {
        FakeSqlSession session;
        // The answer is copied under a name of its own because C++17 does not let a lambda capture
        // a structured binding directly.
        session.answer = [answer = answer](const FakeSqlSession::Sent& s) -> SqlRows {
            if (Starts(s.sql, "\nWITH new_run")) return SqlRows{{"runs", "components"}, {answer}};
            return {};
        };
        if (result) {
            EXPECT_EQ(SendRun(session, run), *result);
            // A run the server already has is no failure: the transaction still ends normally.
            EXPECT_EQ(Statements(session).back(), "COMMIT");
        } else {
            EXPECT_THROW(SendRun(session, run), FleetError);
            // The short count is noticed inside the transaction, while the incomplete run can
            // still be undone.
            EXPECT_NE(Statements(session).back(), "COMMIT");
            EXPECT_FALSE(session.IsOpen());
        }
    }
}

TEST(FleetStoreTest, FloatsTravelAsTextThatReadsBackTheSameDouble)
{
    // The list covers the edges of the type: the largest double, the smallest above zero, negative
    // zero, and decimals that need up to 17 digits.
    const double values[] = {0.1,
                             -8.25,
                             16.049999999999955,
                             1e300,
                             5e-324,
                             -0.0,
                             7999.99,
                             123456789.12345678,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::denorm_min()};
    for (double v : values) {
        const std::string text = FloatText(v);
        double back = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
        // The number has to use up the whole text; characters left over would mean that only a
        // part was read.
        EXPECT_TRUE(ec == std::errc{} && end == text.data() + text.size()) << text;
        // The bytes are compared because == takes -0.0 and 0.0 for equal and would miss a lost
        // sign.
        EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text;
    }
    // These are PostgreSQL's spellings; the standard conversion would write "inf" and "nan".
    EXPECT_EQ(FloatText(INFINITY), "Infinity");
    EXPECT_EQ(FloatText(-INFINITY), "-Infinity");
    EXPECT_EQ(FloatText(NAN), "NaN");
    EXPECT_EQ(FloatArrayText({}), "{}");
    // A missing value is the bare word NULL inside the braces, which PostgreSQL reads as a null
    // element.
    EXPECT_EQ(FloatArrayText({std::nullopt, 2.5, -INFINITY}), "{NULL,2.5,-Infinity}");
}

TEST(FleetStoreTest, WhatAReportIsAskedForTravelsAsValuesNeverAsQueryText)
{
    // The quote in this name would end a string literal and let the rest run as a statement if it
    // were pasted into a query.
    const std::string station = "line 3'; DROP TABLE driftsort.run; --";
    RunFilter filter{"2024-05-01", station};
    for (const auto& q : {YieldQuery(filter, YieldGroup::Board, 11.2), YieldQuery(filter, YieldGroup::Day, {}),
                          RunsQuery(filter), ExportQuery(station + "/2024-05-01_101500.mdb", 0.5)}) {
        EXPECT_EQ(q.sql.find("DROP"), std::string::npos) << q.sql;
        EXPECT_EQ(q.sql.find("2024-05-01"), std::string::npos) << q.sql;
        bool carried = false;
        for (const auto& v : q.values)
            carried = carried || v == SqlText(station);
        EXPECT_TRUE(carried) << q.sql;
    }
    // A run is named by its number alone or by station and name with a slash between. Text that is
    // neither is refused, and so is an empty station. Without a limit the number is the only value
    // sent.
    EXPECT_EQ(ExportQuery("42", {}).values, (std::vector<SqlText>{"42"}));
    EXPECT_THROW(ExportQuery("no station", {}), FleetError);
    EXPECT_THROW(ExportQuery("/2024-05-01_101500.mdb", {}), FleetError);
}

TEST(FleetStoreTest, ADayOrAMomentOfTheStationsClock)
{
    // The time may be left out, but if given it needs hours and minutes; seconds are optional, and
    // a "T" may stand for the blank.
    for (const char* good : {"2024-05-01", "2024-05-01 10:15", "2024-05-01 10:15:30", "2024-05-01T10:15"})
        EXPECT_TRUE(IsFilterTime(good)) << good;
    // Every field needs its full two digits, an hour alone is not a time, and nothing may follow,
    // neither a fraction of a second nor other text.
    for (const char* bad :
         {"", "2024-5-1", "2024-05-01 10", "2024-05-01 10:15:3", "yesterday", "2024-05-01; x", "2024-05-01 10:15:30.5"})
        EXPECT_FALSE(IsFilterTime(bad)) << bad;
}
