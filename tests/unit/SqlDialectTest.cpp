/*
 * Tests ExpandSelectAliases, which lets a select column use the alias of an earlier column. The
 * first tests compare texts: what is rewritten, what must come back unchanged, and what happens to
 * the program's own queries. The fixture then runs rewritten texts on an in-memory SQLite database
 * beside versions with the aliases written out by hand, and compares column origins, rows and the
 * number of evaluations. The text tests pin the form of the rewriting, while the engine tests show
 * that this form keeps the meaning.
 */
#include "store/SqlDialect.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "common/Verdicts.h"
#include "store/QueryTexts.h"
#include "store/SqlFunctions.h"

namespace driftsort {
namespace {

struct Case {
    // Shown through SCOPED_TRACE when a case fails, since the loops run many cases in one test.
    const char* what;
    std::string in;
    // Left empty in LeavesEverythingElseAlone, which compares the result with the input instead.
    std::string out;
};

// An expression whose alias is used later moves into a derived table under an inner name, and both
// the defining column and the references take that name. In the first case a becomes _a1 inside,
// so x+1 turns into _a1+1, while y, which nothing refers to, stays outside. An alias built on
// another needs one more level: x*2 can only read _a1 from a table that already has it. The star
// passes the table's other columns through.
TEST(SqlDialectTest, ExpandsAliasesOfEarlierColumns)
{
    // In SQLite, limit -1 sets no limit and offset 0 skips nothing, so the rows stay the same. The
    // clause still matters: SQLite does not merge a subquery with an OFFSET into its outer query,
    // which would put the expression back at each reference and evaluate it again. Where the
    // expression is copied instead, it gets parentheses so that operators around the reference
    // cannot split it, as in (rowid)+1. Inner names are numbered through the whole statement, so
    // the second part of a compound goes on with _a2.
    const std::vector<Case> cases = {
        {"one reference", "select a as x, x+1 as y from t",
         "select _a1 as x, _a1+1 as y from (select a as _a1, * from t limit -1 offset 0)"},
        {"a chain takes the expanded expression", "select a as x, x*2 as y, y+x as z from t",
         "select _a1 as x, _a2 as y, _a2+_a1 as z from "
         "(select _a1*2 as _a2, * from (select a as _a1, * from t limit -1 offset 0) limit -1 offset 0)"},
        {"nested parentheses inside and around", "select (a+(b)) as x, ((x)) as y from t",
         "select _a1 as x, ((_a1)) as y from (select (a+(b)) as _a1, * from t limit -1 offset 0)"},
        {"inside function arguments", "select format(b-a,'0.0') as cz1, iif(abs(cz1)<=1,cz1,'') from t",
         "select _a1 as cz1, iif(abs(_a1)<=1,_a1,'') from (select format(b-a,'0.0') as _a1, * from t limit -1 offset "
         "0)"},
        {"names match without regard to case, quoted or not",
         "select a as [My Col], [my col]*2, \"MY COL\" , `my col` from t",
         "select _a1 as [My Col], _a1*2, _a1 , _a1 from (select a as _a1, * from t limit -1 offset 0)"},
        {"a doubled quote inside a quoted name", "select a as \"x\"\"y\", \"x\"\"y\" from t",
         "select _a1 as \"x\"\"y\", _a1 from (select a as _a1, * from t limit -1 offset 0)"},
        {"DISTINCT is not part of the first expression", "select distinct a as x, x from t",
         "select distinct _a1 as x, _a1 from (select a as _a1, * from t limit -1 offset 0)"},
        {"clauses after the list keep their names", "select a as x, x from t where x > 1 group by x order by x",
         "select a as x, (a) from t where x > 1 group by x order by x"},
        // Where a derived table could change what the query means, each
        // reference is written out as its expression instead.
        {"aggregates", "select sum(a) as s, s*2 from t", "select sum(a) as s, (sum(a))*2 from t"},
        {"table qualifiers", "select t.a as x, x from t", "select t.a as x, (t.a) from t"},
        {"a star in the list", "select *, a as x, x from t", "select *, a as x, (a) from t"},
        {"row ids", "select rowid as r, r+1 from t", "select rowid as r, (rowid)+1 from t"},
        {"a WHERE that names an alias", "select a as x, x from t where x > 1", "select a as x, (a) from t where x > 1"},
        {"a compound ordered by an expression", "select a as x, x from t union select b, c from u order by x+1",
         "select a as x, (a) from t union select b, c from u order by x+1"},
        {"a qualified name in ORDER BY", "select a as x, x from t order by t.b",
         "select a as x, (a) from t order by t.b"},
        {"each part of a compound select has its own list", "select a as x, x from t union all select b as x, x from u",
         "select _a1 as x, _a1 from (select a as _a1, * from t limit -1 offset 0) union all "
         "select _a2 as x, _a2 from (select b as _a2, * from u limit -1 offset 0)"},
        {"a subquery in FROM has its own list", "select q from (select b as z, z+1 as q from u)",
         "select q from (select _a1 as z, _a1+1 as q from (select b as _a1, * from u limit -1 offset 0))"},
        {"comments at the ends of the expression are left out of the copy", "select a /* x */ as x, x -- x\n from t",
         "select _a1 /* x */ as x, _a1 -- x\n from (select a as _a1, * from t limit -1 offset 0)"},
        {"a list without FROM", "select 2 as x, x*x",
         "select _a1 as x, _a1*_a1 from (select 2 as _a1 limit -1 offset 0)"},
        {"WHERE goes inside with the table, ORDER BY and LIMIT stay outside",
         "select h, a as x, x+1 from t where a > 0 order by x limit 3",
         "select h, _a1 as x, _a1+1 from (select a as _a1, * from t where a > 0 limit -1 offset 0) order by x limit 3"},
        {"a name the text uses is not taken for an inner one", "select _a1 as x, x from t",
         "select _a2 as x, _a2 from (select _a1 as _a2, * from t limit -1 offset 0)"},
        {"an alias defined twice: each reference takes the one before it", "select a as x, x+1 as x, x from t",
         "select _a1 as x, _a2 as x, _a2 from "
         "(select _a1+1 as _a2, * from (select a as _a1, * from t limit -1 offset 0) limit -1 offset 0)"},
        {"a line comment at the end of a list without FROM", "select 2 as x, x -- two",
         "select _a1 as x, _a1 -- two\nfrom (select 2 as _a1 limit -1 offset 0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ExpandSelectAliases(c.in), c.out);
    }
}

// Texts with nothing to expand must come back byte for byte, as must those that cannot be read
// reliably, such as an open string or unbalanced parentheses. Spacing and comments count too,
// since the whole text is compared.
TEST(SqlDialectTest, LeavesEverythingElseAlone)
{
    const std::vector<Case> cases = {
        {"strings and comments that hold the name", "select a as x, 'x' || \"a\" /* x */ as y from t -- x", ""},
        {"an alias defined later", "select y as q, a as y from t", ""},
        {"qualified names and qualifiers", "select a as t, t.b, t.t, u.t from t", ""},
        {"a function of the same name", "select a as abs, abs(b), abs (c) from t", ""},
        {"the name after AS in CAST", "select a as real, cast(b as real) from t", ""},
        {"parameters", "select a as x, :x, @x, $x, ?1 from t", ""},
        {"a subquery in the list names its own columns", "select a as x, (select x from u) as y from t", ""},
        {"a number with an exponent", "select 1e+5 as e, 5e-1 from t", ""},
        {"blob literal", "select a as x, X'00' from t", ""},
        {"no aliases", "select h,a,b,c from xxx order by h", ""},
        {"an open string", "select a as x, 'x from t", ""},
        {"an open comment", "select a as x, x /* from t", ""},
        {"unbalanced parentheses", "select (a as x, x from t", ""},
        {"a closing parenthesis too many", "select a as x, x) from t", ""},
        {"not a select", "update xxx set a = 1 where h = 2", ""},
        {"aliases that double at each step, past what memory holds",
         [] {
             // Each alias adds the one before it to itself: a1 is a0+a0, a2 is a1+a1, and so on.
             // Written out in full, a24 would hold 2^24, or 16777216, copies of the first
             // expression, so the text has to come back as it is instead of growing.
             std::string sql = "select 1 as a0";
             for (int i = 1; i <= 24; ++i)
                 sql += ",a" + std::to_string(i - 1) + "+a" + std::to_string(i - 1) + " as a" + std::to_string(i);
             return sql;
         }(),
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ExpandSelectAliases(c.in), c.in);
    }
}

TEST(SqlDialectTest, TheQueryTexts)
{
    // Each drift is formatted once per row.
    EXPECT_EQ(ExpandSelectAliases(BuildResultsSql(11.2)),
              "select h,a,b,c,_a1 as cz1,_a2 as cz2,"
              "iif(_a1<>'' AND _a2<>'',"
              "iif((abs(_a1)<=11.2 and abs(_a2)<=11.2 and a<8000 and b<8000 and "
              "c<8000 and a>-8000 and b>-8000 and c>-8000)=0,'" +
                  std::string(FailVerdict) + "','" + PassVerdict +
                  "'),'') as jy  from (select format(b-a,'0.0') as _a1, format(c-a,'0.0') as _a2, * from xxx "
                  "limit -1 offset 0) order by h");
    // The lists define cz1 and cz2 but never refer to them.
    EXPECT_EQ(ExpandSelectAliases(BuildFailListSql(11.2)), BuildFailListSql(11.2));
    EXPECT_EQ(ExpandSelectAliases(BuildPassListSql(11.2)), BuildPassListSql(11.2));
    EXPECT_EQ(ExpandSelectAliases(ExportSql()), ExportSql());
}

// The rewritten texts on the engine itself, beside the same query with each
// alias written out by hand: the same columns, names and rows, and each
// aliased expression evaluated once per row. once(v) is v, counted.
class SqlDialectOnTheEngine : public ::testing::Test {
protected:
    // Every test gets a new in-memory database, so no rows or counts carry over. The functions
    // have to be registered before any query that calls them is prepared.
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        ASSERT_EQ(RegisterJetFunctions(db_), SQLITE_OK);
        // The fixture itself is passed as user data so that the static callback can reach calls_.
        // The function is not flagged SQLITE_DETERMINISTIC, so SQLite may not assume that equal
        // arguments give equal results and drop calls that the tests want to count.
        ASSERT_EQ(sqlite3_create_function(db_, "once", 1, SQLITE_UTF8, this, &Once, nullptr, nullptr), SQLITE_OK);
        // The data is chosen for the edge cases. Table t has a column cz1, the same name some
        // queries give an alias, so ORDER BY must pick the right one. Row 2 has a null b, which
        // carries through every difference. Of the keys 1, 3 and 9 in u, only 1 and 3 occur as h
        // in t, so a join on them gives two rows.
        Exec(
            "create table t(h integer primary key, a real, b real, c real, cz1 text);"
            "insert into t values (1, 100, 110, 95, 'x'), (2, 100, null, 100, null), (3, -5, 7.25, 8000, 'y'),"
            "  (4, 0, 0, 0, null), (5, 100, 111.24, 100, '1');"
            "create table u(k integer, b real); insert into u values (1, 3), (3, 4), (9, 100);");
    }
    // Closing needs all statements finalized first, which Run does before it returns.
    // sqlite3_close also accepts a null handle.
    void TearDown() override { sqlite3_close(db_); }

    // Static because SQLite calls it through a plain C function pointer, with no object; the
    // fixture comes back through sqlite3_user_data.
    static void Once(sqlite3_context* ctx, int, sqlite3_value** argv)
    {
        ++static_cast<SqlDialectOnTheEngine*>(sqlite3_user_data(ctx))->calls_;
        // Passes the argument on with its type, null included, so wrapping an expression in once()
        // changes the count but not the result.
        sqlite3_result_value(ctx, argv[0]);
    }
    void Exec(const char* sql) { ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

    // What one query gives, in a form that can be compared as strings.
    struct Result {
        // Origins are part of the comparison because a derived table could keep a column's name
        // and values and still lose where it came from. A computed column has no origin and reads
        // like "jy -.- -".
        std::vector<std::string> names;  // with the origin of each column: table.column and declared type
        std::vector<std::string> rows;
        int calls = 0;
    };
    // Runs one statement to its end and collects names, rows and the count of once() calls. It
    // returns a value, so it cannot use the ASSERT macros, which need a void function; a text that
    // does not prepare is reported with ADD_FAILURE and gives an empty Result.
    Result Run(const std::string& sql)
    {
        Result r;
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
            return r;
        }
        // SQLite returns null for a missing origin or type and for the text of a NULL value, and a
        // std::string must not be built from a null pointer.
        auto text = [](const char* t) { return std::string(t ? t : "-"); };
        // The table and origin name calls exist only in an SQLite built with
        // SQLITE_ENABLE_COLUMN_METADATA.
        for (int i = 0; i < sqlite3_column_count(s); ++i)
            r.names.push_back(text(sqlite3_column_name(s, i)) + " " + text(sqlite3_column_table_name(s, i)) + "." +
                              text(sqlite3_column_origin_name(s, i)) + " " + text(sqlite3_column_decltype(s, i)));
        // Reset for each run, because the rewritten and the written-out text use the same counter.
        calls_ = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::string row;
            // The type code goes before the text so that values which print alike stay apart: a
            // NULL gives "5:-|", while the text '-' gives "3:-|".
            for (int i = 0; i < sqlite3_column_count(s); ++i)
                row += std::to_string(sqlite3_column_type(s, i)) + ":" +
                       text(reinterpret_cast<const char*>(sqlite3_column_text(s, i))) + "|";
            r.rows.push_back(row);
        }
        // The loop above stops on an error just as it does at the last row. sqlite3_finalize
        // returns the error of the last step, so a query that broke off midway is caught here.
        EXPECT_EQ(sqlite3_finalize(s), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db_);
        r.calls = calls_;
        return r;
    }

    sqlite3* db_ = nullptr;
    int calls_ = 0;
};

// Runs each query twice, rewritten by ExpandSelectAliases and with its aliases written out by
// hand, and expects the same names and rows from both. Only the rewritten run has its calls
// checked, since the written-out text repeats the expressions.
TEST_F(SqlDialectOnTheEngine, MeansWhatTheWrittenOutTextMeans)
{
    struct EngineCase {
        const char* what;
        const char* sql;
        const char* writtenOut;
        // Aliases wrapped in once() times the rows evaluated: the chain has two over five rows, so
        // 10, and the compound reads five rows of t and three of u, so 8. Left empty where no
        // count is promised, as with LIMIT, or where once() does not occur, as with GROUP BY.
        std::optional<int> calls;  // of once(), when each alias is evaluated once per row
    };
    std::vector<EngineCase> cases = {
        {"the results query's shape",
         "select h,a,once(format(b-a,'0.0')) as cz1,iif(cz1<>'',abs(cz1)<=11.2,'') as jy "
         "from t order by h",
         "select h,a,once(format(b-a,'0.0')) as cz1,iif(once(format(b-a,'0.0'))<>'',"
         "abs(once(format(b-a,'0.0')))<=11.2,'') as jy from t order by h",
         5},
        {"a chain", "select h, once(a) as x, once(x*2) as y, y+x as z from t order by h",
         "select h, once(a) as x, once(once(a)*2) as y, once(once(a)*2)+once(a) as z from t order by h", 10},
        {"ORDER BY an alias, then a table column named like one",
         "select h, once(b-a) as d, d+1 as e, once(h) as cz1, cz1 as k from t order by d desc, cz1",
         "select h, once(b-a) as d, once(b-a)+1 as e, once(h) as cz1, once(h) as k from t order by d desc, cz1", 10},
        {"ORDER BY an expression of a table column named like an alias",
         "select h, once(a) as cz1, cz1 as k from t order by cz1 || ''",
         "select h, once(a) as cz1, once(a) as k from t order by cz1 || ''", 5},
        {"WHERE on the table's columns", "select h, once(a) as x, x*x as y from t where b is not null order by y, h",
         "select h, once(a) as x, once(a)*once(a) as y from t where b is not null order by y, h", 4},
        {"DISTINCT", "select distinct once(a) as x, x > 50 as big from t order by 1",
         "select distinct once(a) as x, once(a) > 50 as big from t order by 1", 5},
        {"LIMIT and OFFSET", "select h, once(a) as x, x as y from t order by h limit 2 offset 1",
         "select h, once(a) as x, once(a) as y from t order by h limit 2 offset 1", std::nullopt},
        {"a compound ordered by a result column",
         "select h, once(a) as x, x+1 as y from t union all select k, once(b) as x, x from u order by x, 1",
         "select h, once(a) as x, once(a)+1 as y from t union all select k, once(b) as x, once(b) from u "
         "order by x, 1",
         8},
        {"a join, its columns by their names",
         "select h, once(c + k) as x, x as y from t join u on u.k = t.h order by h",
         "select h, once(c + k) as x, once(c + k) as y from t join u on u.k = t.h order by h", 2},
        {"a join with USING",
         "select k, once(c) as x, x + 0 as y from u join (select h as k, c from t) using (k) "
         "order by k",
         "select k, once(c) as x, once(c) + 0 as y from u join (select h as k, c from t) using (k) order by k", 2},
        {"a correlated subquery", "select h, once(a) as x, x + (select b from u where k = h) as y from t order by h",
         "select h, once(a) as x, once(a) + (select b from u where k = h) as y from t order by h", 5},
        {"GROUP BY", "select b is null as m, sum(a) as s, s*2 as d from t group by m order by m",
         "select b is null as m, sum(a) as s, sum(a)*2 as d from t group by m order by m", std::nullopt},
    };
    // Aliases each on the one before: four derived tables deep, or, past
    // what the engine's parser takes, written out.
    std::vector<std::string> texts;
    for (int depth : {4, 12}) {
        // chain refers to the alias before, while chainOut spells out the same value in full.
        // After one step they end in once(x0+1) as x1 and once(once(a)+1) as x1.
        std::string chain = "select h, once(a) as x0", chainOut = chain;
        std::string last = "once(a)";
        for (int k = 1; k <= depth; ++k) {
            const std::string x = "x" + std::to_string(k);
            chain += ", once(x" + std::to_string(k - 1) + "+1) as " + x;
            last = "once(" + last + "+1)";
            chainOut += ", " + last + " as " + x;
        }
        texts.push_back(chain + " from t order by h");
        texts.push_back(chainOut + " from t order by h");
    }
    // The cases hold bare pointers into texts, so they are added only after its last push_back; a
    // later one could move the strings. Aliases x0 to x4 are five calls in each of five rows, 25
    // in all. Nothing refers to x4, which is why five aliases need just four derived tables.
    cases.push_back({"a chain four deep", texts[0].c_str(), texts[1].c_str(), 5 * 5});
    // No count here, because an expression written out at each reference is evaluated more than
    // once per row.
    cases.push_back({"a chain twelve deep", texts[2].c_str(), texts[3].c_str(), std::nullopt});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string rewritten = ExpandSelectAliases(c.sql);
        const Result got = Run(rewritten);
        const Result want = Run(c.writtenOut);
        EXPECT_EQ(got.names, want.names) << rewritten;
        EXPECT_EQ(got.rows, want.rows) << rewritten;
        // Two empty results would compare equal and prove nothing, and a text that fails to
        // prepare gives one as well.
        EXPECT_FALSE(got.rows.empty());
        if (c.calls) {
            EXPECT_EQ(got.calls, *c.calls) << rewritten;
        }
    }
}

}  // namespace
}  // namespace driftsort
