#include "store/SqlDialect.h"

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
    std::string expression;
};

class Expander {
public:
    explicit Expander(std::vector<Token> tokens) : t_(std::move(tokens)), match_(t_.size(), npos) {}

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
                out += t_[i].text;
                i = SelectList(i + 1, end, out) - 1;
            } else {
                out += t_[i].text;
            }
        }
        return out;
    }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    std::size_t Skip(std::size_t i, std::size_t end) const
    {
        while (i < end && IsIgnorable(t_[i]))
            ++i;
        return i;
    }

    // Writes the list that starts at begin; returns where the list ends.
    std::size_t SelectList(std::size_t begin, std::size_t end, std::string& out) const
    {
        static constexpr std::string_view enders[] = {"from",  "where",  "group", "having", "order",    "limit",
                                                      "union", "except", "into",  "window", "intersect"};
        std::size_t listEnd = begin;
        for (; listEnd < end; ++listEnd) {
            const Token& t = t_[listEnd];
            if (IsPunct(t, '(')) {
                listEnd = match_[listEnd];
                continue;
            }
            bool stop = IsPunct(t, ';');
            for (auto w : enders)
                stop = stop || IsWord(t, w);
            if (stop) break;
        }
        std::size_t i = Skip(begin, listEnd);
        for (std::size_t k = begin; k < i; ++k)
            out += t_[k].text;
        if (i < listEnd && (IsWord(t_[i], "distinct") || IsWord(t_[i], "all"))) out += t_[i++].text;

        std::vector<Alias> aliases;
        std::size_t itemBegin = i;
        for (std::size_t k = i; k <= listEnd; ++k) {
            if (k < listEnd && IsPunct(t_[k], '(')) {
                k = match_[k];
                continue;
            }
            if (k < listEnd && !IsPunct(t_[k], ',')) continue;
            if (tooLong_) break;
            Item(itemBegin, k, aliases, out);
            if (k < listEnd) out += t_[k].text;
            itemBegin = k + 1;
        }
        return listEnd;
    }

    void Item(std::size_t begin, std::size_t end, std::vector<Alias>& aliases, std::string& out) const
    {
        // "expression AS name": the name is the last token that counts.
        std::size_t last = end;
        while (last > begin && IsIgnorable(t_[last - 1]))
            --last;
        std::size_t as = npos;
        if (last > begin && (t_[last - 1].kind == Kind::Word || t_[last - 1].kind == Kind::Quoted)) {
            std::size_t k = last - 1;
            while (k > begin && IsIgnorable(t_[k - 1]))
                --k;
            if (k > begin && IsWord(t_[k - 1], "as")) as = k - 1;
        }
        const std::size_t exprEnd = as == npos ? end : as;
        const std::string expression = Expression(begin, exprEnd, aliases);
        out += expression;
        for (std::size_t k = exprEnd; k < end; ++k)
            out += t_[k].text;
        if (as == npos) return;
        std::size_t b = begin, e = exprEnd;
        while (b < e && IsIgnorable(t_[b]))
            ++b;
        while (e > b && IsIgnorable(t_[e - 1]))
            --e;
        aliases.push_back({NameOf(t_[last - 1]), Expression(b, e, aliases)});
    }

    std::string Expression(std::size_t begin, std::size_t end, const std::vector<Alias>& aliases) const
    {
        std::string out;
        for (std::size_t i = begin; i < end; ++i) {
            const Token& t = t_[i];
            if (IsPunct(t, '(')) {
                const std::size_t first = Skip(i + 1, match_[i]);
                const bool subquery = first < match_[i] && (IsWord(t_[first], "select") || IsWord(t_[first], "with"));
                out += '(' + (subquery ? Statement(i + 1, match_[i]) : Expression(i + 1, match_[i], aliases)) + ')';
                i = match_[i];
                continue;
            }
            const Alias* alias = (t.kind == Kind::Word || t.kind == Kind::Quoted) ? Find(aliases, NameOf(t)) : nullptr;
            if (alias && !Qualified(i, begin, end))
                out += '(' + alias->expression + ')';
            else
                out += t.text;
            // Aliases built on aliases double at each step: stop before memory runs out.
            if (out.size() > MaxExpandedSize) {
                tooLong_ = true;
                return out;
            }
        }
        return out;
    }

public:
    bool TooLong() const { return tooLong_; }

private:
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

    static const Alias* Find(const std::vector<Alias>& aliases, const std::string& name)
    {
        for (auto it = aliases.rbegin(); it != aliases.rend(); ++it)
            if (EqualsNoCase(it->name, name)) return &*it;
        return nullptr;
    }

    static constexpr std::size_t MaxExpandedSize = std::size_t{1} << 20;

    std::vector<Token> t_;
    std::vector<std::size_t> match_;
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
