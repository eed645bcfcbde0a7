/*
 * Builds the SQL texts that read table xxx and judge each row against the drift limit, with the
 * limit and the verdict words written into the text.
 */
#include "store/QueryTexts.h"

#include "common/NumberText.h"
#include "common/Verdicts.h"

namespace driftsort {

namespace {

// The verdict as the query texts write it: IIf(...,'<fail>','<pass>').
std::string VerdictChoice() { return std::string("'") + FailVerdict + "','" + PassVerdict + "'"; }

// The range and limit test is compared with 0, so the first choice, FailVerdict, is taken when it
// does not hold. With limit 5, a=100, b=103 and c=107 give drifts 3 and 7, and the row fails.
std::string ListSql(double diffLimit, const char* verdict)
{
    const std::string L = NumberText(diffLimit);
    return "SELECT h, b-a as cz1, c-a as cz2 FROM xxx WHERE (((IIf((b-a)<>'' And (c-a)<>'',IIf(((abs(b-a))<=" + L +
           " And (abs(c-a))<=" + L + " And a<8000 and b<8000 and c<8000 and a>-8000 and b>-8000 and c>-8000)=0," +
           VerdictChoice() + "),''))='" + verdict + "')) ORDER BY h";
}

}  // namespace

std::string BuildResultsSql(double diffLimit)
{
    const std::string L = NumberText(diffLimit);
    // Here the limit is compared with the formatted one-decimal cz1 and cz2, whereas ListSql
    // compares the plain differences.
    return "select h,a,b,c,format(b-a,'0.0') as cz1,format(c-a,'0.0') as cz2,iif(cz1<>'' AND cz2<>'',iif((abs(cz1)<=" +
           L + " and abs(cz2)<=" + L + " and a<8000 and b<8000 and c<8000 and a>-8000 and b>-8000 and c>-8000)=0," +
           VerdictChoice() + "),'') as jy  from xxx order by h";
}

std::string BuildFailListSql(double diffLimit) { return ListSql(diffLimit, FailVerdict); }
std::string BuildPassListSql(double diffLimit) { return ListSql(diffLimit, PassVerdict); }

std::string ExportSql() { return "select a,b,c from xxx order by h"; }

}  // namespace driftsort
