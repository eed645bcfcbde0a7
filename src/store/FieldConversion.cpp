/*
 * Chooses how text is stored in a column from the column's declared type, then converts it to that
 * kind of value or throws a ConversionError naming the field.
 */
#include "store/FieldConversion.h"

#include "common/Conversions.h"
#include "store/StoreErrors.h"

namespace driftsort {

namespace {

bool Contains(const std::string& lowered, const char* part) { return lowered.find(part) != std::string::npos; }

}  // namespace

Affinity AffinityOf(const std::string& declaredType)
{
    const std::string t = AsciiLower(declaredType);
    // The order matters: a type holding both "char" and "int" is Integer, and so is "FLOATING
    // POINT", because of the "int" in "point". An empty or unmatched type gives Real.
    if (Contains(t, "int")) return Affinity::Integer;
    if (Contains(t, "char") || Contains(t, "clob") || Contains(t, "text")) return Affinity::Text;
    return Affinity::Real;
}

Value ConvertFieldText(Affinity affinity, const std::string& field, const std::string& text)
{
    // Text is kept exactly, with its blanks and even when empty; only numbers are trimmed before
    // parsing.
    if (affinity == Affinity::Text) return text;
    const std::string kind = affinity == Affinity::Integer ? "an integer" : "a number";
    const std::string trimmed = Trim(text);
    if (trimmed.empty()) throw ConversionError("an empty text is not " + kind + " for field " + field);
    if (affinity == Affinity::Integer) {
        if (auto i = ParseInteger(trimmed)) return std::int64_t{*i};
    } else if (auto d = ParseDecimal(trimmed)) {
        return *d;
    }
    throw ConversionError("\"" + text + "\" is not " + kind + " for field " + field);
}

}  // namespace driftsort
