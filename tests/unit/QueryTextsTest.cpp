/*
 * Pins the exact SQL texts built for a limit, character by character, so that any change in
 * spacing, letter case or order shows up. The texts are only compared as strings; no database runs
 * them here.
 */
#include "store/QueryTexts.h"

#include <gtest/gtest.h>

#include <string>

#include "common/Verdicts.h"

namespace driftsort {
namespace {

TEST(QueryTextsTest, TextsForLimit11_2)
{
    // The fail verdict comes first because the query tests the range condition "=0": when the
    // condition does not hold, iif picks its first result.
    const std::string verdicts = std::string("'") + FailVerdict + "','" + PassVerdict + "'";
    EXPECT_EQ(BuildResultsSql(11.2),
              "select h,a,b,c,format(b-a,'0.0') as cz1,format(c-a,'0.0') as cz2,iif(cz1<>'' AND "
              "cz2<>'',iif((abs(cz1)<=11.2 and abs(cz2)<=11.2 and a<8000 and b<8000 and c<8000 and a>-8000 and "
              "b>-8000 and c>-8000)=0," +
                  verdicts + "),'') as jy  from xxx order by h");
    EXPECT_EQ(BuildFailListSql(11.2),
              "SELECT h, b-a as cz1, c-a as cz2 FROM xxx WHERE (((IIf((b-a)<>'' And "
              "(c-a)<>'',IIf(((abs(b-a))<=11.2 And (abs(c-a))<=11.2 And a<8000 and b<8000 and c<8000 and a>-8000 "
              "and b>-8000 and c>-8000)=0," +
                  verdicts + "),''))='" + FailVerdict + "')) ORDER BY h");
    EXPECT_EQ(BuildPassListSql(11.2),
              "SELECT h, b-a as cz1, c-a as cz2 FROM xxx WHERE (((IIf((b-a)<>'' And "
              "(c-a)<>'',IIf(((abs(b-a))<=11.2 And (abs(c-a))<=11.2 And a<8000 and b<8000 and c<8000 and a>-8000 "
              "and b>-8000 and c>-8000)=0," +
                  verdicts + "),''))='" + PassVerdict + "')) ORDER BY h");
    EXPECT_EQ(ExportSql(), "select a,b,c from xxx order by h");
}

TEST(QueryTextsTest, LimitIsWrittenAsNumberText)
{
    struct Case {
        double limit;
        const char* text;
    };
    // The text after the number is part of the search, so a padded form such as "8.000000" would
    // not match "<=8 and". The same number must appear in both comparisons.
    for (const Case& c :
         {Case{8, "<=8 and abs(cz2)<=8 "}, Case{0.5, "<=0.5 and abs(cz2)<=0.5 "}, Case{0, "<=0 and abs(cz2)<=0 "}}) {
        SCOPED_TRACE(c.text);
        EXPECT_NE(BuildResultsSql(c.limit).find(c.text), std::string::npos) << BuildResultsSql(c.limit);
    }
    EXPECT_NE(BuildPassListSql(0.5).find("(abs(b-a))<=0.5 And (abs(c-a))<=0.5 And"), std::string::npos);
}

}  // namespace
}  // namespace driftsort
