#pragma once
#include <string>
#include <string_view>

namespace driftsort {

// Jet lets a column of a select list name an alias that an earlier column of
// the same list defines ("format(b-a,'0.0') as cz1, abs(cz1)"); SQLite does
// not. Returns sql with every such reference written out as "(" + the aliased
// expression + ")". Only aliases given with AS count; strings, quoted text,
// comments, qualified names (t.cz1), function names and subqueries are left
// alone; each SELECT of the text (compound parts, subqueries) has its own
// list. A text that does not tokenize (open string, unbalanced parentheses)
// is returned unchanged so the engine reports the error.
std::string ExpandSelectAliases(std::string_view sql);

}  // namespace driftsort
