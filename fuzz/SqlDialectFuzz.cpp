// The SQL dialect layer on a real in-memory connection with the program's
// functions: alias expansion of any text, the query texts for any limit, and
// format() with any value and pattern, checked against FormatNumber.
#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzCheck.h"
#include "common/Conversions.h"
#include "store/QueryTexts.h"
#include "store/SqlDialect.h"
#include "store/SqlFunctions.h"

namespace {

using namespace driftsort;

// Reading only, and only so much work per statement: a fuzzed text may not
// change the table, attach files or loop for ever.
int ReadOnly(void*, int action, const char*, const char*, const char*, const char*)
{
    // A list of what is allowed, so an action not named here is denied and the statement fails to
    // prepare. Recursive queries are let through, which is why TooLong has to bound them.
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE: return SQLITE_OK;
    default: return SQLITE_DENY;
    }
}
// SQLite calls this about every 1000 virtual machine instructions, and a result other than 0
// interrupts the statement. The 201st call does so, after roughly 200,000 instructions. The
// counter belongs to one call of Run, so the statements of one text share the allowance.
int TooLong(void* steps) { return ++*static_cast<int*>(steps) > 200; }

// One connection serves the whole process: opened at first use, kept between inputs and not
// closed. The authorizer keeps its table the same for each input.
sqlite3* Connection()
{
    static sqlite3* db = [] {
        sqlite3* c = nullptr;
        FUZZ_CHECK(sqlite3_open(":memory:", &c) == SQLITE_OK);
        FUZZ_CHECK(RegisterJetFunctions(c) == SQLITE_OK);
        // The rows mix NULL, zero, negative, very large and very small values, so the query texts
        // meet them all.
        FUZZ_CHECK(
            sqlite3_exec(c,
                         "CREATE TABLE xxx (h INTEGER NOT NULL UNIQUE, a REAL, b REAL, c REAL);"
                         "INSERT INTO xxx VALUES (1, 100, 101.5, 99.2), (2, 100, NULL, 7), (3, NULL, NULL, NULL),"
                         "(4, 9000, -9000, 0), (5, -3.25, 1e300, -1e-300), (6, 0, 0, 0)",
                         nullptr, nullptr, nullptr) == SQLITE_OK);
        // Caps a single string or blob at 1,048,576 bytes, so a short fuzzed expression cannot
        // build a huge value.
        sqlite3_limit(c, SQLITE_LIMIT_LENGTH, 1 << 20);
        // Has to follow the setup: ReadOnly would deny the CREATE and INSERT above.
        sqlite3_set_authorizer(c, ReadOnly, nullptr);
        return c;
    }();
    return db;
}

// Prepares and steps every statement of sql; false on the first error.
bool Run(const std::string& sql, bool bounded)
{
    sqlite3* db = Connection();
    int steps = 0;
    // Unbounded runs pass 0 and no callback, which turns the progress handler off.
    sqlite3_progress_handler(db, bounded ? 1000 : 0, bounded ? TooLong : nullptr, &steps);
    const char* tail = sql.c_str();
    const char* end = sql.c_str() + sql.size();
    bool ok = true;
    // A NUL inside the text ends the run, since SQLite reads no further than that. Otherwise each
    // prepare moves tail to the start of the next statement.
    while (ok && tail < end && *tail) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, tail, int(end - tail), &stmt, &tail) != SQLITE_OK) return false;
        // Only white space or a comment was left. That is no error, so ok stays true.
        if (!stmt) break;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            // Asking for text makes SQLite convert each value; the results themselves are not
            // looked at.
            for (int i = 0; i < sqlite3_column_count(stmt); ++i)
                sqlite3_column_text(stmt, i);
        }
        // An interrupt by TooLong ends the loop with another code than SQLITE_DONE and so counts
        // as a failure, like any error while stepping.
        ok = rc == SQLITE_DONE;
        sqlite3_finalize(stmt);
    }
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    return ok;
}

// Finds the two letters in either case, since | 0x20 turns 'A' (0x41) into 'a' (0x61). It also
// finds them inside a word such as "last", so true means only that an alias is possible; false is
// the answer the caller builds on.
bool ContainsAs(std::string_view s)
{
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
        if ((s[i] | 0x20) == 'a' && (s[i + 1] | 0x20) == 's') return true;
    return false;
}

void CheckExpansion(const std::string& sql)
{
    const std::string expanded = ExpandSelectAliases(sql);
    if (!ContainsAs(sql)) FUZZ_CHECK(expanded == sql);  // nothing to write out
    // Aliases that build on each other must not blow a short text up.
    FUZZ_CHECK(expanded.size() <= (std::size_t{1} << 20) || expanded == sql);
    // The result is ignored, because most fuzzed texts are not valid SQL. The statement only has
    // to be handled without a crash.
    Run(expanded, true);
}

void CheckQueryTexts(double limit)
{
    if (!std::isfinite(limit)) return;  // limits are parsed numbers, always finite
    // These are the program's own texts on a table of six rows, so they run without a step limit
    // and have to succeed. The authorizer still applies: a text that did more than read would fail
    // here.
    for (const std::string& sql : {BuildResultsSql(limit), BuildFailListSql(limit), BuildPassListSql(limit)}) {
        const bool ok = Run(ExpandSelectAliases(sql), false);
        if (!ok) std::fprintf(stderr, "failed: %s\n%s\n", sql.c_str(), sqlite3_errmsg(Connection()));
        FUZZ_CHECK(ok);
    }
}

// What a pattern of digits promises about the text of a finite value.
void CheckFormatted(double value, std::string_view pattern, const std::string& text)
{
    // Pattern "#0.0#" splits into "#0" and "0#", which asks for at least one integer digit and one
    // decimal and allows two decimals.
    const std::size_t dot = pattern.find('.');
    const std::string_view integer = pattern.substr(0, dot);
    const std::string_view decimals = dot == std::string_view::npos ? std::string_view{} : pattern.substr(dot + 1);
    std::size_t minInteger = 0, minDecimals = 0;
    for (char c : integer)
        minInteger += c == '0';
    // The last 0 counts, not the number of zeros: "#0#" needs two decimals, because the place
    // before a required one has to be shown too.
    for (std::size_t i = 0; i < decimals.size(); ++i)
        if (decimals[i] == '0') minDecimals = i + 1;

    std::string_view t = text;
    const bool minus = t.starts_with('-');
    if (minus) t.remove_prefix(1);
    const std::size_t tdot = t.find('.');
    // The point follows the pattern alone, so "0." keeps its point with no decimals after it.
    FUZZ_CHECK((tdot != std::string_view::npos) == (dot != std::string_view::npos));
    const std::string_view ti = t.substr(0, tdot);
    const std::string_view td = tdot == std::string_view::npos ? std::string_view{} : t.substr(tdot + 1);
    FUZZ_CHECK(ti.find_first_not_of("0123456789") == std::string_view::npos);
    FUZZ_CHECK(td.find_first_not_of("0123456789") == std::string_view::npos);
    FUZZ_CHECK(ti.size() >= minInteger);
    // No zeros in front beyond those the pattern asks for. When the sizes differ, ti is longer
    // than minInteger and so not empty, which makes front() valid.
    FUZZ_CHECK(ti.size() == minInteger || ti.front() != '0');
    FUZZ_CHECK(td.size() >= minDecimals && td.size() <= decimals.size());
    // The sign follows the value before rounding: -0.001 with "0.00" has to give "-0.00", while
    // negative zero gets no minus.
    FUZZ_CHECK(minus == (value < 0));

    // The leading 0 lets a text without integer digits be read: ".5" becomes "0.5", and an empty
    // text becomes "0".
    const std::string number = "0" + std::string(ti) + (td.empty() ? "" : "." + std::string(td));
    // Read back wider than a double: 15 significant digits of the largest
    // doubles round up past what a double holds.
    const long double shown = std::strtold(number.c_str(), nullptr);
    // Rounded to 15 significant digits first, then to the pattern's decimals.
    const long double tolerance = 0.5L * std::pow(10.0L, -static_cast<long double>(decimals.size())) * (1 + 1e-9L) +
                                  std::fabs(static_cast<long double>(value)) * 6e-15L;
    // With two decimals the first part of the tolerance is about 0.005, so 1234.567 shown as
    // 1234.57 passes with a difference of 0.003. The second part grows with the value and covers
    // the rounding to 15 digits.
    FUZZ_CHECK(std::fabs(shown - std::fabs(static_cast<long double>(value))) <= tolerance);
}

// A second reading of the pattern rules, to hold FormatNumber against: only 0, # and one point,
// with at most 15 places after it. "#." and ".0" are valid, "." and the empty pattern are not.
bool ValidPattern(std::string_view p)
{
    const std::size_t dot = p.find('.');
    if (p.empty() || p == ".") return false;
    if (dot != std::string_view::npos && p.size() - dot - 1 > 15) return false;
    for (std::size_t i = 0; i < p.size(); ++i)
        if (!(p[i] == '0' || p[i] == '#' || (p[i] == '.' && i == dot))) return false;
    return true;
}

// An empty result has two meanings, told apart by refused: true for an invalid pattern, false for
// a value that is not finite. The checks also demand that an invalid pattern is refused whatever
// the value is.
std::optional<std::string> Expected(double value, std::string_view pattern, bool& refused)
{
    refused = false;
    try {
        auto text = FormatNumber(value, pattern);
        FUZZ_CHECK(ValidPattern(pattern));
        FUZZ_CHECK(text.has_value() == std::isfinite(value));
        if (text) CheckFormatted(value, pattern, *text);
        return text;
    } catch (const std::invalid_argument&) {
        FUZZ_CHECK(!ValidPattern(pattern));
        refused = true;
        return std::nullopt;
    }
}

// Formats one value twice, through SQL and through FormatNumber, and compares the outcomes. Each
// path finalizes the statement, as the connection lives on.
void CheckFormat(FuzzedDataProvider& in)
{
    sqlite3* db = Connection();
    sqlite3_stmt* stmt = nullptr;
    FUZZ_CHECK(sqlite3_prepare_v2(db, "SELECT format(?1, ?2)", -1, &stmt, nullptr) == SQLITE_OK);
    // The order of these draws decides how an input is decoded, so moving one changes what saved
    // inputs test.
    const int kind = in.ConsumeIntegralInRange(0, 4);
    const std::string pattern = in.ConsumeRandomLengthString(24);
    const std::string cut = pattern.substr(0, pattern.find('\0'));  // what the function sees
    double number = 0;
    std::string text;
    switch (kind) {
    case 0:
        number = in.ConsumeFloatingPoint<double>();
        sqlite3_bind_double(stmt, 1, number);
        break;
    case 1: {
        const auto i = in.ConsumeIntegral<std::int64_t>();
        // Beyond 2^53 this rounds: 9007199254740993 becomes 9007199254740992. The text from SQL is
        // compared with that of the rounded number.
        number = static_cast<double>(i);
        sqlite3_bind_int64(stmt, 1, i);
        break;
    }
    case 2:
        text = in.ConsumeRandomLengthString(40);
        sqlite3_bind_text(stmt, 1, text.data(), int(text.size()), SQLITE_TRANSIENT);
        break;
    case 3: sqlite3_bind_null(stmt, 1); break;
    default:
        text = in.ConsumeRandomLengthString(16);
        sqlite3_bind_blob(stmt, 1, text.data(), int(text.size()), SQLITE_TRANSIENT);
        break;
    }
    // One value in eight gives a NULL pattern. An input that has run out of bytes yields 0 and
    // takes this path as well.
    const bool nullPattern = in.ConsumeIntegralInRange(0, 7) == 0;
    if (nullPattern)
        sqlite3_bind_null(stmt, 2);
    else
        sqlite3_bind_text(stmt, 2, pattern.data(), int(pattern.size()), SQLITE_TRANSIENT);

    const int rc = sqlite3_step(stmt);
    const auto isNull = [&] { return rc == SQLITE_ROW && sqlite3_column_type(stmt, 0) == SQLITE_NULL; };
    // Comes before any look at the pattern: a NULL value gives NULL even with a pattern that would
    // otherwise be refused.
    if (kind == 3 || nullPattern) {
        FUZZ_CHECK(isNull());  // NULL in, NULL out
        sqlite3_finalize(stmt);
        return;
    }
    if (kind == 4) {
        FUZZ_CHECK(rc == SQLITE_ROW || rc == SQLITE_ERROR);  // a blob reads as a number
        sqlite3_finalize(stmt);
        return;
    }
    // The part before the first NUL decides whether the text is a number, so "12", a NUL and more
    // bytes count as 12. A text that is no number is compared by length instead, which includes
    // the bytes after a NUL. An error or a NULL result is accepted for it.
    if (kind == 2) {
        const std::string shown = text.substr(0, text.find('\0'));
        if (!ParseDecimal(shown)) {
            // A text that is no number comes back as it was.
            if (rc == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL)
                FUZZ_CHECK(std::string_view(reinterpret_cast<const char*>(sqlite3_column_blob(stmt, 0)),
                                            std::size_t(sqlite3_column_bytes(stmt, 0))) == text);
            sqlite3_finalize(stmt);
            return;
        }
        number = *ParseDecimal(shown);
    }
    bool refused = false;
    const auto expected = Expected(number, cut, refused);
    if (refused) {
        // What FormatNumber reports with an exception has to arrive as an SQL error, not as a
        // NULL.
        FUZZ_CHECK(rc == SQLITE_ERROR);
    } else if (!expected) {
        FUZZ_CHECK(isNull());  // not finite
    } else {
        FUZZ_CHECK(rc == SQLITE_ROW && !isNull());
        FUZZ_CHECK(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)) == *expected);
    }
    sqlite3_finalize(stmt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    // The first draw picks one of four checks, and the bytes left feed that one alone.
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: CheckExpansion(in.ConsumeRemainingBytesAsString()); break;
    case 1: CheckQueryTexts(in.ConsumeFloatingPoint<double>()); break;
    case 2: CheckFormat(in); break;
    default: {
        // Drawn before the pattern, which takes all the remaining bytes.
        const double value = in.ConsumeFloatingPoint<double>();
        bool refused = false;
        // The checks inside Expected are the test, so its result is dropped. The pattern is not
        // cut at a NUL as in CheckFormat, so one that contains a NUL has to be refused.
        Expected(value, in.ConsumeRemainingBytesAsString(), refused);
    }
    }
    return 0;
}
