/*
 * Turns a cell into its display text by visiting the alternative it holds; a null and an empty
 * string both come out empty.
 */
#include "store/Value.h"

#include "common/NumberText.h"

namespace driftsort {

std::string ValueText(const Value& v)
{
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(std::int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const { return NumberText(d); }
        std::string operator()(const std::string& s) const { return s; }
    };
    return std::visit(Visitor{}, v);
}

}  // namespace driftsort
