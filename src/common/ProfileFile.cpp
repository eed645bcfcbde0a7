#include "common/ProfileFile.h"

#include "common/Conversions.h"
#include "common/PathText.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace driftsort {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// One line with its own terminator, so untouched lines are written back
// byte for byte.
struct Line {
    std::string text;
    std::string end;  // "\r\n", "\n" or "" for a last line without one
};

std::vector<Line> SplitKeepingEnds(const std::string& content)
{
    std::vector<Line> lines;
    std::size_t p = 0;
    while (p < content.size()) {
        const std::size_t nl = content.find('\n', p);
        if (nl == std::string::npos) {
            lines.push_back({content.substr(p), ""});
            break;
        }
        std::size_t textEnd = nl;
        if (textEnd > p && content[textEnd - 1] == '\r') --textEnd;
        lines.push_back({content.substr(p, textEnd - p), content.substr(textEnd, nl + 1 - textEnd)});
        p = nl + 1;
    }
    return lines;
}

// What one line means to the profile reader.
struct Parsed {
    enum Kind { Other, Section, Entry } kind = Other;
    std::string name;   // section name or key
    std::string value;  // raw trimmed value, for Entry
};

Parsed ParseLine(std::string_view text, bool first)
{
    if (first && text.starts_with(kBom)) text.remove_prefix(kBom.size());
    const std::string line = Trim(text);
    if (line.empty() || line.front() == ';') return {};
    if (line.front() == '[') {
        const std::size_t close = line.rfind(']');
        if (close == std::string::npos) return {};
        return {Parsed::Section, Trim(std::string_view(line).substr(1, close - 1)), {}};
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) return {};
    return {Parsed::Entry, Trim(std::string_view(line).substr(0, eq)), Trim(std::string_view(line).substr(eq + 1))};
}

// Where section and key sit in the file; indexes into the lines.
struct Location {
    std::optional<std::size_t> header;
    std::optional<std::size_t> key;
    std::optional<std::size_t> lastNonBlank;  // within the section, header included
    std::string value;                        // trimmed, when key is set
};

// Only the first section of a name counts, as with the Windows profile API.
Location Find(const std::vector<Line>& lines, std::string_view section, std::string_view key)
{
    Location at;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Parsed parsed = ParseLine(lines[i].text, i == 0);
        if (parsed.kind == Parsed::Section) {
            if (at.header) break;
            if (EqualsNoCase(parsed.name, section)) {
                at.header = i;
                at.lastNonBlank = i;
            }
            continue;
        }
        if (!at.header) continue;
        if (!Trim(lines[i].text).empty()) at.lastNonBlank = i;
        if (parsed.kind == Parsed::Entry && !at.key && EqualsNoCase(parsed.name, key)) {
            at.key = i;
            at.value = parsed.value;
        }
    }
    return at;
}

std::string Reason() { return std::strerror(errno); }

ProfileError Failure(const fs::path& file, std::string_view what, std::string_view reason)
{
    std::string message = "cannot write settings file " + Utf8FromPath(file) + ": " + std::string(what);
    if (!reason.empty()) message += " (" + std::string(reason) + ")";
    return ProfileError(message);
}

std::optional<std::string> ReadAll(const fs::path& file)
{
    // Opening a folder succeeds and reading it throws in libstdc++.
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in) return std::nullopt;
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) return std::nullopt;
        return content;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void CheckText(const fs::path& file, std::string_view what, std::string_view text)
{
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        throw Failure(file, std::string(what) + " contains a line break or NUL", "");
}

// Puts content at the start of an open stream and closes it; the reason on failure.
std::optional<std::string> Put(std::ofstream& out, const std::string& content)
{
    errno = 0;
    out.seekp(0);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.flush();
    const bool written = static_cast<bool>(out);
    const std::string reason = written ? "" : (errno ? Reason() : "writing failed");
    out.close();
    if (!written) return reason;
    if (!out) return errno ? Reason() : "closing failed";
    return std::nullopt;
}

// Overwrites the file from its start and cuts it to the new length. Changing
// the file itself, rather than replacing it, keeps its owner, mode and hard
// links and needs no write access to its folder.
std::optional<std::string> Overwrite(std::ofstream& out, const fs::path& file, const std::string& content)
{
    if (auto reason = Put(out, content)) return reason;
    std::error_code ec;
    fs::resize_file(file, content.size(), ec);
    if (ec) return ec.message();
    return std::nullopt;
}

void WriteInPlace(const fs::path& file, const std::string& old, const std::string& content)
{
    errno = 0;
    std::ofstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    if (!out) throw Failure(file, "it is not writable", errno ? Reason() : "");
    // Refuse up front when the growth cannot fit, rather than find out half way.
    if (content.size() > old.size()) {
        std::error_code ec;
        const fs::space_info space = fs::space(file, ec);
        if (!ec && space.available < content.size() - old.size()) throw Failure(file, "not enough free space", "");
    }
    const std::optional<std::string> reason = Overwrite(out, file, content);
    if (!reason) return;
    // The old length is still allocated, so putting it back needs no new space.
    std::ofstream again(file, std::ios::in | std::ios::out | std::ios::binary);
    if (!again || Overwrite(again, file, old))
        throw Failure(file, "writing failed and its old content could not be put back", *reason);
    throw Failure(file, "writing failed; its old content was kept", *reason);
}

void CreateWith(const fs::path& file, const std::string& content)
{
    errno = 0;
    std::ofstream out(file, std::ios::out | std::ios::binary);
    if (!out) throw Failure(file, "cannot create it", errno ? Reason() : "");
    if (const auto reason = Put(out, content)) {
        // A file that never held anything is not left behind half written.
        std::error_code ec;
        fs::remove(file, ec);
        throw Failure(file, "writing the new file failed", *reason);
    }
}

}  // namespace

ProfileFile::ProfileFile(std::filesystem::path file) : file_(std::move(file)) {}

std::optional<std::string> ProfileFile::Read(std::string_view section, std::string_view key) const
{
    // An unreadable file reads as missing, like the Windows profile API.
    const std::optional<std::string> content = ReadAll(file_);
    if (!content) return std::nullopt;
    const std::vector<Line> lines = SplitKeepingEnds(*content);
    const Location at = Find(lines, section, key);
    if (!at.key) return std::nullopt;
    const std::string& value = at.value;
    // One matching pair of either quote is dropped; a lone or unmatched quote is text.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

void ProfileFile::Write(std::string_view section, std::string_view key, std::string_view value)
{
    CheckText(file_, "section name", section);
    CheckText(file_, "key", key);
    CheckText(file_, "value", value);
    if (Trim(key).empty() || key.find('=') != std::string_view::npos)
        throw Failure(file_, "key \"" + std::string(key) + "\" is empty or contains '='", "");
    if (Trim(section).empty() || section.find(']') != std::string_view::npos)
        throw Failure(file_, "section name \"" + std::string(section) + "\" is empty or contains ']'", "");
    // A written line must read back as the same key: no blanks around it, no comment or section start.
    if (Trim(key) != key || key.front() == ';' || key.front() == '[')
        throw Failure(file_, "key \"" + std::string(key) + "\" has blanks around it or reads as a comment or section",
                      "");
    if (Trim(section) != section)
        throw Failure(file_, "section name \"" + std::string(section) + "\" has blanks around it", "");

    // Streams and status follow a symbolic link, so its target is what changes.
    std::error_code ec;
    const fs::file_status status = fs::status(file_, ec);
    const bool exists = fs::exists(status);
    std::string content;
    if (exists) {
        if (!fs::is_regular_file(status)) throw Failure(file_, "it is a folder or device, not a regular file", "");
        errno = 0;
        const std::optional<std::string> old = ReadAll(file_);
        if (!old) throw Failure(file_, "cannot read its current content", errno ? Reason() : "");
        content = *old;
    }

    std::vector<Line> lines = SplitKeepingEnds(content);
    std::string newline = "\n";
    for (const Line& line : lines)
        if (!line.end.empty()) {
            newline = line.end;
            break;
        }
    const auto terminate = [&](std::size_t i) {
        if (lines[i].end.empty()) lines[i].end = newline;
    };

    const Location at = Find(lines, section, key);
    if (at.key) {
        std::string_view old = lines[*at.key].text;
        if (*at.key == 0 && old.starts_with(kBom)) old.remove_prefix(kBom.size());
        // Keep the key as spelt and its indentation; only the value changes.
        const std::size_t eq = old.find('=');
        std::string keyPart(old.substr(0, eq));
        while (!keyPart.empty() && static_cast<unsigned char>(keyPart.back()) <= 32)
            keyPart.pop_back();
        const std::string bom = lines[*at.key].text.substr(0, lines[*at.key].text.size() - old.size());
        lines[*at.key].text = bom + keyPart + "=" + std::string(value);
    } else if (at.header) {
        const std::size_t after = *at.lastNonBlank;
        terminate(after);
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after) + 1,
                     Line{std::string(key) + "=" + std::string(value), newline});
    } else {
        if (!lines.empty()) {
            terminate(lines.size() - 1);
            std::string_view last = lines.back().text;
            if (lines.size() == 1 && last.starts_with(kBom)) last.remove_prefix(kBom.size());
            if (!Trim(last).empty()) lines.push_back({"", newline});
        }
        lines.push_back({"[" + std::string(section) + "]", newline});
        lines.push_back({std::string(key) + "=" + std::string(value), newline});
    }

    std::string out;
    for (const Line& line : lines)
        out += line.text + line.end;

    if (exists)
        WriteInPlace(file_, content, out);
    else
        CreateWith(file_, out);
}

}  // namespace driftsort
