// The evaluation rule through the real engine with the texts as sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "StoreTestSupport.h"
#include "common/Verdicts.h"
#include "store/DatabaseConnections.h"
#include "store/QueryTexts.h"
#include "store/ResultsDataset.h"

namespace driftsort {
namespace {

using test::Reading;

constexpr const char* Pass = PassVerdict;
constexpr const char* Fail = FailVerdict;
const Reading None = std::nullopt;

// One row of readings with the texts the grid must show and the lists the row must appear in. jy
// is judged on rounded drifts and the lists on unrounded ones, so a Pass can stand in the fail
// list. A missing reading gives an empty jy and puts the row in neither list.
struct Case {
    const char* what;
    Reading a, b, c;
    double limit;
    const char* cz1;  // nullptr: NULL
    const char* cz2;
    const char* jy;
    bool inFailList;
    bool inPassList;
};

// Starts from First, so the cursor's earlier place does not matter, and leaves it at the end.
// std::get throws if h is not a 64-bit integer.
std::vector<std::int64_t> ListedComponents(ResultsDataset& list)
{
    std::vector<std::int64_t> hs;
    for (list.First(); !list.Eof(); list.Next())
        hs.push_back(std::get<std::int64_t>(list.FieldValue("h")));
    return hs;
}

bool Contains(const std::vector<std::int64_t>& hs, std::int64_t h)
{
    return std::find(hs.begin(), hs.end(), h) != hs.end();
}

TEST(EvaluationQueriesTest, VerdictsAndLists)
{
    // In binary arithmetic 88.8 - 100 is slightly beyond -11.2, so the row is in the fail list,
    // while the grid rounds it to -11.2 and passes it. With the reading 8000.5 the drift of 7900.5
    // is within the limit of 10000, so the reading itself causes the Fail. -1e308 - 1e308
    // overflows to minus infinity, shown as -INF.
    const std::vector<Case> cases = {
        {"both drifts within the limit", 100, 110, 95, 11.2, "10.0", "-5.0", Pass, false, true},
        {"the grid rounds 11.24 to 11.2, the list does not", 100, 111.24, 100, 11.2, "11.2", "0.0", Pass, true, false},
        {"readings at 8000 are implausible", 8000, 8000, 8000, 11.2, "0.0", "0.0", Fail, true, false},
        {"readings at -8000 are implausible", -8000, -8000, -8000, 11.2, "0.0", "0.0", Fail, true, false},
        {"one reading at 8000.5", 100, 8000.5, 100, 10000, "7900.5", "0.0", Fail, true, false},
        {"7999.9 is plausible", 7999.9, 7999.9, 7999.9, 11.2, "0.0", "0.0", Pass, false, true},
        {"-7999.9 is plausible", -7999.9, -7999.9, -7999.9, 11.2, "0.0", "0.0", Pass, false, true},
        {"b missing: no drift, no verdict", 100, None, 100, 11.2, nullptr, "0.0", "", false, false},
        {"c missing", 100, 101, None, 11.2, "1.0", nullptr, "", false, false},
        {"nothing measured", None, None, None, 11.2, nullptr, nullptr, "", false, false},
        {"limit 0: 0.04 shows as 0.0 and passes the grid only", 100, 100.04, 100, 0, "0.0", "0.0", Pass, true, false},
        {"limit 0: no difference passes both", 100, 100, 100, 0, "0.0", "0.0", Pass, false, true},
        {"negative drift of b beyond the limit", 100, 80, 100, 11.2, "-20.0", "0.0", Fail, true, false},
        {"negative drift of c beyond the limit", 100, 100, 88.7, 11.2, "0.0", "-11.3", Fail, true, false},
        {"negative drift at the limit once rounded", 100, 88.8, 100, 11.2, "-11.2", "0.0", Pass, true, false},
        {"positive drift of c beyond the limit", 100, 100, 112, 11.2, "0.0", "12.0", Fail, true, false},
        {"0.05 rounds up in the grid and fails there", 0, 0.05, 0, 0.05, "0.1", "0.0", Fail, false, true},
        {"integer limit", 0, 8, -8, 8, "8.0", "-8.0", Pass, false, true},
        {"drifts past the largest number still fail", 1e308, -1e308, 1e308, 11.2, "-INF", "0.0", Fail, true, false},
    };

    test::TempFolder folder;
    test::MakeInstallation(folder.Path(), 3);
    const auto db = folder / MeasurementDb;
    DatabaseConnections connections(test::Password);
    ResultsDataset results(connections), list(connections);
    results.SetConnection(db);
    list.SetConnection(db);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Row 2 holds the case; rows 1 and 3 stay unmeasured.
        test::SetReadings(db, 2, c.a, c.b, c.c);

        // The limit is part of the query text, so the text is built anew for each case. Reopen
        // then runs it and fetches the readings just written.
        results.SetQueryText(BuildResultsSql(c.limit));
        results.Reopen();
        ASSERT_EQ(results.RecordCount(), 3);
        ASSERT_EQ(results.FieldNames(), (std::vector<std::string>{"h", "a", "b", "c", "cz1", "cz2", "jy"}));
        // The field reads below take the row under the cursor, so a failed Locate has to end the
        // test.
        ASSERT_TRUE(results.Locate("h", 2));
        // Comparing Values keeps NULL apart from text: nullptr in the case stands for a null
        // Value, while a jy without a verdict must be a real empty string.
        EXPECT_EQ(results.FieldValue("cz1"), c.cz1 ? Value{std::string(c.cz1)} : Value{});
        EXPECT_EQ(results.FieldValue("cz2"), c.cz2 ? Value{std::string(c.cz2)} : Value{});
        EXPECT_EQ(results.FieldValue("jy"), Value{std::string(c.jy)});
        ASSERT_TRUE(results.Locate("h", 1));
        EXPECT_EQ(results.FieldText("jy"), "");

        list.SetQueryText(BuildFailListSql(c.limit));
        list.Reopen();
        const auto failing = ListedComponents(list);
        EXPECT_EQ(Contains(failing, 2), c.inFailList);
        // The count shows that the unmeasured rows 1 and 3 stay out of the list, which Contains
        // alone would not.
        EXPECT_EQ(failing.size(), c.inFailList ? 1u : 0u);

        list.SetQueryText(BuildPassListSql(c.limit));
        list.Reopen();
        const auto passing = ListedComponents(list);
        EXPECT_EQ(Contains(passing, 2), c.inPassList);
        EXPECT_EQ(passing.size(), c.inPassList ? 1u : 0u);
    }
}

TEST(EvaluationQueriesTest, ListsCarryTheUnroundedDrifts)
{
    test::TempFolder folder;
    test::MakeInstallation(folder.Path(), 4);
    const auto db = folder / MeasurementDb;
    // With the limit 11.2, row 1 drifts by 11.24 and row 3 by -20 and 30, so both are listed. Row
    // 4 drifts by 1 and -1 and stays out, as does row 2, which has no readings.
    test::SetReadings(db, 1, 100, 111.24, 100);
    test::SetReadings(db, 3, 100, 80, 130);
    test::SetReadings(db, 4, 100, 101, 99);
    DatabaseConnections connections(test::Password);
    ResultsDataset list(connections);
    list.SetConnection(db);
    list.SetQueryText(BuildFailListSql(11.2));
    list.Open();
    ASSERT_EQ(list.FieldNames(), (std::vector<std::string>{"h", "cz1", "cz2"}));
    ASSERT_EQ(list.RecordCount(), 2);
    EXPECT_EQ(list.ValueAt(0, 0), Value{std::int64_t{1}});
    // 111.24 - 100 is not exactly 11.24 in binary, hence the tolerance; the whole-number drifts
    // below compare exactly.
    EXPECT_NEAR(std::get<double>(list.ValueAt(0, 1)), 11.24, 1e-9);
    EXPECT_EQ(list.ValueAt(1, 0), Value{std::int64_t{3}});
    EXPECT_EQ(list.ValueAt(1, 1), Value{-20.0});
    EXPECT_EQ(list.ValueAt(1, 2), Value{30.0});

    list.Close();
    list.SetQueryText(ExportSql());
    list.Open();
    ASSERT_EQ(list.FieldNames(), (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_EQ(list.RecordCount(), 4);
    // ValueAt counts from zero: (3, 1) is b of component 4, and (1, 0) is the missing a of
    // component 2, which the export keeps as a null.
    EXPECT_EQ(list.ValueAt(3, 1), Value{101.0});
    EXPECT_TRUE(IsNull(list.ValueAt(1, 0)));
}

TEST(EvaluationQueriesTest, JetFunctionsInTheEngine)
{
    struct FunctionCase {
        const char* expression;
        Value expected;
    };
    // 2.25 is exact in binary, so "2.3" shows that a half is rounded away from zero. -0.01 keeps
    // its sign as "-0.0". Text that holds a number is formatted, other text comes back unchanged.
    // iif takes a null condition as false, and 0.5 as true although it would truncate to zero.
    const std::vector<FunctionCase> cases = {
        {"format(NULL,'0.0')", Value{}},
        {"format(1.5,NULL)", Value{}},
        {"format(2.25,'0.0')", Value{std::string("2.3")}},
        {"format(3,'0.0')", Value{std::string("3.0")}},
        {"format(-0.01,'0.0')", Value{std::string("-0.0")}},
        {"format('12.34','0.0')", Value{std::string("12.3")}},
        {"format('abc','0.0')", Value{std::string("abc")}},
        {"format(7,'000')", Value{std::string("007")}},
        {"iif(NULL,'y','n')", Value{std::string("n")}},
        {"iif(1=1,'y','n')", Value{std::string("y")}},
        {"iif(1=2,'y','n')", Value{std::string("n")}},
        {"iif('0','y','n')", Value{std::string("n")}},
        {"iif(0.5,'y','n')", Value{std::string("y")}},
        {"iif(1,NULL,'n')", Value{}},
        {"IIf(2,3,4)", Value{std::int64_t{3}}},
    };
    test::TempFolder folder;
    test::MakeInstallation(folder.Path(), 1);
    auto db = Database::Open(folder / MeasurementDb, test::Password, Access::ReadOnly);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        Statement s = db->Prepare(std::string("select ") + c.expression);
        ASSERT_TRUE(s.Step());
        EXPECT_EQ(s.Column(0), c.expected);
    }
    // The error may come from Prepare or from Step, so both stand inside the try.
    try {
        Statement s = db->Prepare("select format(1,'0,0')");
        s.Step();
        ADD_FAILURE() << "an unsupported pattern was accepted";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("not supported"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace driftsort
