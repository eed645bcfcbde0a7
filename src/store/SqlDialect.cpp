#include "store/SqlDialect.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "common/Conversions.h"

namespace driftsort {

namespace {

enum class Kind { Space, Comment, Word, Quoted, String, Number, Param, Punct };

struct Token {
    Kind kind;
    std::string_view text;
};

bool IsWordStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
bool IsWordChar(unsigned char c) { return IsWordStart(c) || (c >= '0' && c <= '9') || c == '$'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Finds the end of a quoted run starting at i (the opening quote); a doubled
// closing quote stays inside. npos when the run is not closed.
std::size_t QuotedEnd(std::string_view s, std::size_t i, char close, bool doubling)
{
    for (std::size_t j = i + 1; j < s.size(); ++j) {
        if (s[j] != close) continue;
        if (doubling && j + 1 < s.size() && s[j + 1] == close) {
            ++j;
            continue;
        }
        return j + 1;
    }
    return std::string_view::npos;
}

std::optional<std::vector<Token>> Tokenize(std::string_view s)
{
    std::vector<Token> out;
    std::size_t i = 0;
    auto push = [&](Kind k, std::size_t end) {
        out.push_back({k, s.substr(i, end - i)});
        i = end;
    };
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        const char next = i + 1 < s.size() ? s[i + 1] : '\0';
        std::size_t j = i + 1;
        if (IsSpace(c)) {
            while (j < s.size() && IsSpace(static_cast<unsigned char>(s[j])))
                ++j;
            push(Kind::Space, j);
        } else if (c == '-' && next == '-') {
            j = s.find('\n', i);
            push(Kind::Comment, j == std::string_view::npos ? s.size() : j);
        } else if (c == '/' && next == '*') {
            j = s.find("*/", i + 2);
            if (j == std::string_view::npos) return std::nullopt;
            push(Kind::Comment, j + 2);
        } else if (c == '\'' || ((c == 'x' || c == 'X') && next == '\'')) {
            j = QuotedEnd(s, c == '\'' ? i : i + 1, '\'', true);
            if (j == std::string_view::npos) return std::nullopt;
            push(Kind::String, j);
        } else if (c == '"' || c == '`' || c == '[') {
            j = c == '[' ? QuotedEnd(s, i, ']', false) : QuotedEnd(s, i, char(c), true);
            if (j == std::string_view::npos) return std::nullopt;
            push(Kind::Quoted, j);
        } else if (IsDigit(c) || (c == '.' && IsDigit(static_cast<unsigned char>(next)))) {
            while (j < s.size()) {
                const auto d = static_cast<unsigned char>(s[j]);
                if ((d == '+' || d == '-') && (s[j - 1] == 'e' || s[j - 1] == 'E'))
                    ++j;
                else if (IsWordChar(d) || d == '.')
                    ++j;
                else
                    break;
            }
            push(Kind::Number, j);
        } else if (IsWordStart(c)) {
            while (j < s.size() && IsWordChar(static_cast<unsigned char>(s[j])))
                ++j;
            push(Kind::Word, j);
        } else if (c == '?' || c == ':' || c == '@' || c == '$') {
            while (j < s.size() && IsWordChar(static_cast<unsigned char>(s[j])))
                ++j;
            push(Kind::Param, j);
        } else {
            push(Kind::Punct, j);
        }
    }
    return out;
}

std::string NameOf(const Token& t)
{
    if (t.kind == Kind::Word) return std::string(t.text);
    const char close = t.text.back();
    std::string name;
    const std::string_view inner = t.text.substr(1, t.text.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        name += inner[i];
        if (close != ']' && inner[i] == close) ++i;  // a doubled quote stands for one
    }
    return name;
}

bool IsPunct(const Token& t, char c) { return t.kind == Kind::Punct && t.text.size() == 1 && t.text[0] == c; }
bool IsWord(const Token& t, std::string_view w) { return t.kind == Kind::Word && EqualsNoCase(t.text, w); }
bool IsIgnorable(const Token& t) { return t.kind == Kind::Space || t.kind == Kind::Comment; }

struct Alias {
    std::string name;
    std::string replacement;  // what a reference to it is written as
};

// One column of a select list, without its comma.
struct Item {
    std::size_t begin = 0, end = 0;
    std::size_t exprBegin = 0, exprEnd = 0;  // the expression without ignorables at its ends
    std::size_t as = static_cast<std::size_t>(-1);
    std::size_t aliasToken = 0;     // the name after AS, when there is one
    std::size_t visible = 0;        // how many aliases the item can refer to
    std::vector<std::size_t> uses;  // the aliases it refers to
    bool Aliased() const { return as != static_cast<std::size_t>(-1); }
};

constexpr std::string_view Aggregates[] = {"count", "sum", "avg", "total", "min", "max", "group_concat"};
constexpr std::string_view RowidNames[] = {"rowid", "oid", "_rowid_"};
// A derived table the engine keeps as it is: without the offset it would
// merge it into the outer query and write each alias's expression out again.
constexpr std::string_view Unmerged = " limit -1 offset 0";

class Expander {
public:
    explicit Expander(std::vector<Token> tokens) : t_(std::move(tokens)), match_(t_.size(), npos)
    {
        for (const Token& t : t_)
            if (t.kind == Kind::Word || t.kind == Kind::Quoted) names_.push_back(AsciiLower(NameOf(t)));
    }

    bool Balanced()
    {
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < t_.size(); ++i) {
            if (IsPunct(t_[i], '('))
                open.push_back(i);
            else if (IsPunct(t_[i], ')')) {
                if (open.empty()) return false;
                match_[open.back()] = i;
                open.pop_back();
            }
        }
        return open.empty();
    }

    std::string Statement(std::size_t begin, std::size_t end) const
    {
        std::string out;
        for (std::size_t i = begin; i < end; ++i) {
            if (IsPunct(t_[i], '(')) {
                out += '(' + Statement(i + 1, match_[i]) + ')';
                i = match_[i];
            } else if (IsWord(t_[i], "select")) {
                const std::size_t p = Previous(i, begin);
                const bool compound = p != npos && (IsCompoundWord(t_[p]) || IsWord(t_[p], "all"));
                out += t_[i].text;
                i = SelectList(i + 1, end, compound, out) - 1;
            } else {
                out += t_[i].text;
            }
        }
        return out;
    }

    bool TooLong() const { return tooLong_; }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    static constexpr std::size_t MaxExpandedSize = std::size_t{1} << 20;
    // The engine's parser runs out of stack a dozen derived tables deep.
    static constexpr int MaxLayers = 4;

    static bool IsCompoundWord(const Token& t)
    {
        return IsWord(t, "union") || IsWord(t, "except") || IsWord(t, "intersect");
    }

    std::size_t Skip(std::size_t i, std::size_t end) const
    {
        while (i < end && IsIgnorable(t_[i]))
            ++i;
        return i;
    }
    // The last token before i that counts, npos when there is none from begin.
    std::size_t Previous(std::size_t i, std::size_t begin) const
    {
        while (i > begin && IsIgnorable(t_[i - 1]))
            --i;
        return i > begin ? i - 1 : npos;
    }
    // The first token from begin, outside parentheses, for which stop holds.
    template <class Stop>
    std::size_t Find(std::size_t begin, std::size_t end, Stop stop) const
    {
        for (std::size_t i = begin; i < end; ++i) {
            if (IsPunct(t_[i], '(')) {
                i = match_[i];
                continue;
            }
            if (stop(t_[i])) return i;
        }
        return end;
    }

    // Writes the list that starts at begin and, when it is written over a
    // derived table, the FROM and WHERE clauses too; returns where the text
    // it wrote ends.
    std::size_t SelectList(std::size_t begin, std::size_t end, bool compound, std::string& out) const
    {
        static constexpr std::string_view enders[] = {"from",  "where",  "group", "having", "order",    "limit",
                                                      "union", "except", "into",  "window", "intersect"};
        const std::size_t listEnd = Find(begin, end, [](const Token& t) {
            bool stop = IsPunct(t, ';');
            for (auto w : enders)
                stop = stop || IsWord(t, w);
            return stop;
        });
        std::size_t i = Skip(begin, listEnd);
        for (std::size_t k = begin; k < i; ++k)
            out += t_[k].text;
        if (i < listEnd && (IsWord(t_[i], "distinct") || IsWord(t_[i], "all"))) out += t_[i++].text;

        std::vector<Item> items = Items(i, listEnd);
        if (tooLong_) return listEnd;
        std::vector<bool> used(items.size(), false);
        bool any = false;
        for (const Item& item : items)
            for (std::size_t a : item.uses) {
                used[a] = true;
                any = true;
            }
        if (any) {
            std::string derived;
            const std::size_t next = Derived(items, used, listEnd, end, compound, derived);
            if (next != npos) {
                out += derived;
                return next;
            }
        }
        WriteExpanded(items, listEnd, out);
        return listEnd;
    }

    // The items of the list, each with the aliases it refers to, as indexes
    // into the list's aliases (in the order they are defined).
    std::vector<Item> Items(std::size_t begin, std::size_t listEnd) const
    {
        std::vector<Item> items;
        std::vector<Alias> aliases;
        std::size_t itemBegin = begin;
        for (std::size_t k = begin; k <= listEnd; ++k) {
            if (k < listEnd && IsPunct(t_[k], '(')) {
                k = match_[k];
                continue;
            }
            if (k < listEnd && !IsPunct(t_[k], ',')) continue;
            Item item;
            item.begin = itemBegin;
            item.end = k;
            // "expression AS name": the name is the last token that counts.
            const std::size_t last = Previous(k, itemBegin);
            if (last != npos && (t_[last].kind == Kind::Word || t_[last].kind == Kind::Quoted)) {
                const std::size_t p = Previous(last, itemBegin);
                if (p != npos && IsWord(t_[p], "as")) {
                    item.as = p;
                    item.aliasToken = last;
                }
            }
            item.exprBegin = Skip(itemBegin, item.Aliased() ? item.as : k);
            const std::size_t e = Previous(item.Aliased() ? item.as : k, item.exprBegin);
            item.exprEnd = e == npos ? item.exprBegin : e + 1;
            item.visible = aliases.size();
            Expression(item.begin, item.Aliased() ? item.as : item.end, aliases, &item.uses);
            if (item.Aliased()) aliases.push_back({NameOf(t_[item.aliasToken]), {}});
            items.push_back(std::move(item));
            itemBegin = k + 1;
        }
        return items;
    }

    // Each reference written out as the aliased expression.
    void WriteExpanded(const std::vector<Item>& items, std::size_t listEnd, std::string& out) const
    {
        std::vector<Alias> aliases;
        for (const Item& item : items) {
            if (tooLong_) return;
            const std::size_t exprEnd = item.Aliased() ? item.as : item.end;
            out += Expression(item.begin, exprEnd, aliases);
            for (std::size_t k = exprEnd; k < item.end; ++k)
                out += t_[k].text;
            if (item.end < listEnd) out += t_[item.end].text;
            if (item.Aliased())
                aliases.push_back(
                    {NameOf(t_[item.aliasToken]), '(' + Expression(item.exprBegin, item.exprEnd, aliases) + ')'});
        }
    }

    // The list over a derived table that computes each alias that others
    // refer to once per row, in layers when aliases build on aliases:
    //   select <list, references by inner name> from (select <expression> as <inner name>, * from ...)
    // The FROM and WHERE clauses move inside with their names unchanged; the
    // rest of the query sees the same columns by the same names. Returns
    // npos, writing nothing, for a query whose meaning it could change.
    std::size_t Derived(const std::vector<Item>& items, const std::vector<bool>& used, std::size_t listEnd,
                        std::size_t end, bool compound, std::string& out) const
    {
        std::size_t innerBegin = listEnd;
        const bool from = innerBegin < end && IsWord(t_[innerBegin], "from");
        std::size_t innerEnd = Find(innerBegin + (from ? 1 : 0), end, [](const Token& t) {
            return IsPunct(t, ';') || IsWord(t, "group") || IsWord(t, "having") || IsWord(t, "window") ||
                   IsWord(t, "order") || IsWord(t, "limit") || IsWord(t, "into") || IsCompoundWord(t) ||
                   IsWord(t, "from");
        });
        if (!from && innerBegin < innerEnd && !IsWord(t_[innerBegin], "where")) return npos;
        if (innerEnd < end &&
            (IsWord(t_[innerEnd], "group") || IsWord(t_[innerEnd], "having") || IsWord(t_[innerEnd], "window") ||
             IsWord(t_[innerEnd], "into") || IsWord(t_[innerEnd], "from")))
            return npos;
        compound = compound || (innerEnd < end && IsCompoundWord(t_[innerEnd]));

        std::vector<std::string> aliasNames;
        for (const Item& item : items)
            if (item.Aliased()) aliasNames.push_back(AsciiLower(NameOf(t_[item.aliasToken])));
        const std::size_t listBegin = items.front().begin;
        if (!OuterSafe(listBegin, listEnd, true)) return npos;
        // The clauses that move inside cannot see the list's aliases there.
        for (std::size_t k = innerBegin; k < innerEnd; ++k)
            if ((t_[k].kind == Kind::Word || t_[k].kind == Kind::Quoted) &&
                std::find(aliasNames.begin(), aliasNames.end(), AsciiLower(NameOf(t_[k]))) != aliasNames.end())
                return npos;
        const std::size_t order =
            Find(innerEnd, end, [](const Token& t) { return IsPunct(t, ';') || IsWord(t, "order"); });
        if (order < end && IsWord(t_[order], "order")) {
            const std::size_t orderEnd =
                Find(order, end, [](const Token& t) { return IsPunct(t, ';') || IsWord(t, "limit"); });
            if (compound ? !SimpleOrderTerms(order + 1, orderEnd) : !OuterSafe(order, orderEnd, false)) return npos;
        }

        // Inner names and layers of the aliases that others use.
        std::vector<std::size_t> defining;  // alias index -> item index
        for (std::size_t k = 0; k < items.size(); ++k)
            if (items[k].Aliased()) defining.push_back(k);
        std::vector<Alias> inner(defining.size());
        std::vector<int> layer(defining.size(), 0);
        int layers = 0;
        for (std::size_t a = 0; a < defining.size(); ++a) {
            inner[a].name = NameOf(t_[items[defining[a]].aliasToken]);
            if (!used[a]) continue;
            inner[a].replacement = FreshName();
            layer[a] = 1;
            for (std::size_t b : items[defining[a]].uses)
                layer[a] = std::max(layer[a], layer[b] + 1);
            layers = std::max(layers, layer[a]);
        }
        if (layers > MaxLayers) return npos;

        std::string text;
        for (int l = 1; l <= layers; ++l) {
            std::string columns;
            for (std::size_t a = 0; a < defining.size(); ++a) {
                if (layer[a] != l) continue;
                const Item& item = items[defining[a]];
                const std::vector<Alias> visible(inner.begin(), inner.begin() + std::ptrdiff_t(item.visible));
                columns += (columns.empty() ? "" : ", ") + Expression(item.exprBegin, item.exprEnd, visible) + " as " +
                           inner[a].replacement;
            }
            if (l == 1) {
                const std::size_t last = Previous(innerEnd, innerBegin);
                const std::size_t clausesEnd = last == npos ? innerBegin : last + 1;
                text = "select " + columns + (from ? ", * " : " ") + Statement(innerBegin, clausesEnd);
                if (clausesEnd == innerBegin) text.pop_back();
                innerEnd = clausesEnd;
            } else {
                text = "select " + columns + ", * from (" + text + ")";
            }
            text += Unmerged;
        }

        for (std::size_t k = 0; k < items.size(); ++k) {
            const Item& item = items[k];
            const std::vector<Alias> visible(inner.begin(), inner.begin() + std::ptrdiff_t(item.visible));
            const std::size_t exprEnd = item.Aliased() ? item.as : item.end;
            const auto a = std::size_t(std::find(defining.begin(), defining.end(), k) - defining.begin());
            if (item.Aliased() && used[a]) {
                for (std::size_t j = item.begin; j < item.exprBegin; ++j)
                    out += t_[j].text;
                out += inner[a].replacement;
                for (std::size_t j = item.exprEnd; j < exprEnd; ++j)
                    out += t_[j].text;
            } else {
                out += Expression(item.begin, exprEnd, visible);
            }
            for (std::size_t j = exprEnd; j < item.end; ++j)
                out += t_[j].text;
            if (k + 1 < items.size()) out += t_[item.end].text;
        }
        // The list's last token may be a line comment or run into the FROM.
        const std::size_t lastOfList = listEnd > listBegin ? listEnd - 1 : listBegin;
        if (t_[lastOfList].kind == Kind::Comment && t_[lastOfList].text.starts_with("--"))
            out += '\n';
        else if (!IsIgnorable(t_[lastOfList]) && !IsPunct(t_[lastOfList], ')'))
            out += ' ';
        out += "from (" + text + ")";
        return innerEnd;
    }

    // Whether the outer query still means the same over the derived table:
    // no table qualifiers or row ids (the derived table has neither), no
    // aggregates (they would count the derived rows), no "*" in the list.
    bool OuterSafe(std::size_t begin, std::size_t end, bool list) const
    {
        for (std::size_t k = begin; k < end; ++k) {
            const Token& t = t_[k];
            if (IsPunct(t, '.') || IsWord(t, "over") || IsWord(t, "filter")) return false;
            for (auto w : RowidNames)
                if (IsWord(t, w)) return false;
            const std::size_t n = Skip(k + 1, end);
            for (auto w : Aggregates)
                if (IsWord(t, w) && n < end && IsPunct(t_[n], '(')) return false;
            if (list && IsPunct(t, '*')) {
                const std::size_t p = Previous(k, begin);
                if (p == npos || IsPunct(t_[p], ',')) return false;
            }
        }
        return true;
    }

    // Terms of a compound's ORDER BY that name a result column by number or
    // name, which the rewrite keeps.
    bool SimpleOrderTerms(std::size_t begin, std::size_t end) const
    {
        std::size_t k = Skip(begin, end);
        if (k >= end || !IsWord(t_[k], "by")) return false;
        bool first = true;
        for (k = Skip(k + 1, end); k < end; k = Skip(k + 1, end)) {
            const Token& t = t_[k];
            if (IsPunct(t, ',')) {
                first = true;
                continue;
            }
            const bool ok = first ? (t.kind == Kind::Number || t.kind == Kind::Word || t.kind == Kind::Quoted)
                                  : t.kind == Kind::Word;
            if (!ok) return false;
            first = false;
        }
        return true;
    }

    std::string FreshName() const
    {
        for (;;) {
            std::string name = "_a" + std::to_string(++fresh_);
            if (std::find(names_.begin(), names_.end(), name) == names_.end()) return name;
        }
    }

    std::string Expression(std::size_t begin, std::size_t end, const std::vector<Alias>& aliases,
                           std::vector<std::size_t>* uses = nullptr) const
    {
        std::string out;
        for (std::size_t i = begin; i < end; ++i) {
            const Token& t = t_[i];
            if (IsPunct(t, '(')) {
                const std::size_t first = Skip(i + 1, match_[i]);
                const bool subquery = first < match_[i] && (IsWord(t_[first], "select") || IsWord(t_[first], "with"));
                // A subquery's names are its own: looking for references need
                // not write it (which, nested, would double at each level).
                if (!(subquery && uses))
                    out += '(' +
                           (subquery ? Statement(i + 1, match_[i]) : Expression(i + 1, match_[i], aliases, uses)) + ')';
                i = match_[i];
                continue;
            }
            const std::size_t alias =
                (t.kind == Kind::Word || t.kind == Kind::Quoted) ? FindAlias(aliases, NameOf(t)) : npos;
            if (alias != npos && !Qualified(i, begin, end)) {
                out += aliases[alias].replacement;
                if (uses && std::find(uses->begin(), uses->end(), alias) == uses->end()) uses->push_back(alias);
            } else {
                out += t.text;
            }
            // Aliases built on aliases double at each step: stop before memory runs out.
            if (out.size() > MaxExpandedSize) {
                tooLong_ = true;
                return out;
            }
        }
        return out;
    }

    // t.name, name.x, name(…) and "AS name" are not references to an alias.
    bool Qualified(std::size_t i, std::size_t begin, std::size_t end) const
    {
        std::size_t p = i;
        while (p > begin && IsIgnorable(t_[p - 1]))
            --p;
        if (p > begin && (IsPunct(t_[p - 1], '.') || IsWord(t_[p - 1], "as"))) return true;
        const std::size_t n = Skip(i + 1, end);
        return n < end && (IsPunct(t_[n], '.') || IsPunct(t_[n], '('));
    }

    static std::size_t FindAlias(const std::vector<Alias>& aliases, const std::string& name)
    {
        for (std::size_t k = aliases.size(); k > 0; --k)
            if (EqualsNoCase(aliases[k - 1].name, name)) return k - 1;
        return npos;
    }

    std::vector<Token> t_;
    std::vector<std::size_t> match_;
    std::vector<std::string> names_;  // every name in the text, in lower case
    mutable std::size_t fresh_ = 0;
    mutable bool tooLong_ = false;
};

}  // namespace

std::string ExpandSelectAliases(std::string_view sql)
{
    auto tokens = Tokenize(sql);
    if (!tokens) return std::string(sql);
    const std::size_t n = tokens->size();
    Expander expander(std::move(*tokens));
    if (!expander.Balanced()) return std::string(sql);
    std::string expanded = expander.Statement(0, n);
    // Unexpanded, the engine reports the alias it cannot resolve.
    return expander.TooLong() ? std::string(sql) : expanded;
}

}  // namespace driftsort
