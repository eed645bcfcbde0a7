#pragma once
#include <string>
#include <string_view>

namespace driftsort {

// Jet lets a column of a select list name an alias that an earlier column of
// the same list defines ("format(b-a,'0.0') as cz1, abs(cz1)"); SQLite does
// not. Returns sql with the list read over a derived table that computes
// each such alias once per row ("select _a1 as cz1, abs(_a1) from (select
// format(b-a,'0.0') as _a1, * from ...)"), where that keeps the query's
// meaning; where it might not (aggregates, GROUP BY, table qualifiers, row
// ids, "*" in the list, a WHERE naming an alias, a compound ordered by an
// expression), every reference is written out as "(" + the aliased
// expression + ")". Only aliases given with AS count; strings, quoted text,
// comments, qualified names (t.cz1), function names and subqueries are left
// alone; each SELECT of the text (compound parts, subqueries) has its own
// list. A text that does not tokenize (open string, unbalanced parentheses)
// is returned unchanged so the engine reports the error.
std::string ExpandSelectAliases(std::string_view sql);

}  // namespace driftsort
