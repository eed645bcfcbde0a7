#include "store/SqlDialect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Verdicts.h"
#include "store/QueryTexts.h"

namespace driftsort {
namespace {

struct Case {
    const char* what;
    std::string in;
    std::string out;
};

TEST(SqlDialectTest, ExpandsAliasesOfEarlierColumns)
{
    const std::vector<Case> cases = {
        {"one reference", "select a as x, x+1 as y from t", "select a as x, (a)+1 as y from t"},
        {"a chain takes the expanded expression", "select a as x, x*2 as y, y+x as z from t",
         "select a as x, (a)*2 as y, ((a)*2)+(a) as z from t"},
        {"nested parentheses inside and around", "select (a+(b)) as x, ((x)) as y from t",
         "select (a+(b)) as x, ((((a+(b))))) as y from t"},
        {"inside function arguments", "select format(b-a,'0.0') as cz1, iif(abs(cz1)<=1,cz1,'') from t",
         "select format(b-a,'0.0') as cz1, iif(abs((format(b-a,'0.0')))<=1,(format(b-a,'0.0')),'') from t"},
        {"names match without regard to case, quoted or not",
         "select a as [My Col], [my col]*2, \"MY COL\" , `my col` from t",
         "select a as [My Col], (a)*2, (a) , (a) from t"},
        {"a doubled quote inside a quoted name", "select a as \"x\"\"y\", \"x\"\"y\" from t",
         "select a as \"x\"\"y\", (a) from t"},
        {"DISTINCT is not part of the first expression", "select distinct a as x, x from t",
         "select distinct a as x, (a) from t"},
        {"clauses after the list keep their names", "select a as x, x from t where x > 1 group by x order by x",
         "select a as x, (a) from t where x > 1 group by x order by x"},
        {"each part of a compound select has its own list", "select a as x, x from t union all select b as x, x from u",
         "select a as x, (a) from t union all select b as x, (b) from u"},
        {"a subquery in FROM has its own list", "select q from (select b as z, z+1 as q from u)",
         "select q from (select b as z, (b)+1 as q from u)"},
        {"comments at the ends of the expression are left out of the copy", "select a /* x */ as x, x -- x\n from t",
         "select a /* x */ as x, (a) -- x\n from t"},
        {"a list without FROM", "select 2 as x, x*x", "select 2 as x, (2)*(2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ExpandSelectAliases(c.in), c.out);
    }
}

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
    EXPECT_EQ(ExpandSelectAliases(BuildResultsSql(11.2)),
              "select h,a,b,c,format(b-a,'0.0') as cz1,format(c-a,'0.0') as cz2,"
              "iif((format(b-a,'0.0'))<>'' AND (format(c-a,'0.0'))<>'',"
              "iif((abs((format(b-a,'0.0')))<=11.2 and abs((format(c-a,'0.0')))<=11.2 and a<8000 and b<8000 and "
              "c<8000 and a>-8000 and b>-8000 and c>-8000)=0,'" +
                  std::string(FailVerdict) + "','" + PassVerdict + "'),'') as jy  from xxx order by h");
    // The lists define cz1 and cz2 but never refer to them.
    EXPECT_EQ(ExpandSelectAliases(BuildFailListSql(11.2)), BuildFailListSql(11.2));
    EXPECT_EQ(ExpandSelectAliases(BuildPassListSql(11.2)), BuildPassListSql(11.2));
    EXPECT_EQ(ExpandSelectAliases(ExportSql()), ExportSql());
}

}  // namespace
}  // namespace driftsort
