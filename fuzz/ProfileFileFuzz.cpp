// The profile reader on arbitrary file content, and a write of one key that
// reads back and keeps every other line. The file lives in a private folder
// of the process, in memory where /dev/shm exists.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzCheck.h"
#include "common/Conversions.h"
#include "common/ProfileFile.h"

namespace {

using namespace driftsort;
namespace fs = std::filesystem;

const fs::path& Folder()
{
    // Never destroyed, so that the exit handler can still remove it.
    static const fs::path* folder = [] {
        const char* base = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/driftsort-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        auto* made = new fs::path(pattern);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(Folder(), ec);
        });
        return made;
    }();
    return *folder;
}

std::string ReadBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Line texts without their terminators.
std::vector<std::string> Texts(const std::string& content)
{
    std::vector<std::string> out;
    std::size_t p = 0;
    while (p < content.size()) {
        std::size_t nl = content.find('\n', p);
        const bool last = nl == std::string::npos;
        if (last) nl = content.size();
        std::size_t end = nl;
        if (!last && end > p && content[end - 1] == '\r') --end;
        out.push_back(content.substr(p, end - p));
        p = nl + 1;
    }
    return out;
}

std::string Dequoted(const std::string& value)
{
    // One matching pair of either quote goes.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// Whether after is before with lines inserted, or with one line changed.
bool KeptLines(const std::vector<std::string>& before, const std::vector<std::string>& after, bool lastUnterminated)
{
    // A last line without a terminator gains one; a CR at its end may then join it.
    const auto same = [&](std::size_t i, const std::string& line) {
        if (before[i] == line) return true;
        const std::string& b = before[i];
        return lastUnterminated && i + 1 == before.size() && !b.empty() && b.back() == '\r' &&
               std::string_view(b).substr(0, b.size() - 1) == line;
    };
    if (before.size() == after.size()) {
        std::size_t changed = 0;
        for (std::size_t i = 0; i < before.size(); ++i)
            changed += !same(i, after[i]);
        if (changed <= 1) return true;
    }
    std::size_t j = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        while (j < after.size() && !same(i, after[j]))
            ++j;
        if (j == after.size()) return false;
        ++j;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::string section = in.ConsumeRandomLengthString(24);
    const std::string key = in.ConsumeRandomLengthString(24);
    const std::string value = in.ConsumeRandomLengthString(40);
    const std::string content = in.ConsumeRemainingBytesAsString();

    const fs::path file = Folder() / "abc.ini";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    ProfileFile profile(file);
    const std::optional<std::string> read = profile.Read(section, key);
    if (read) FUZZ_CHECK(read->find('\n') == std::string::npos);
    for (const char* name : {"a", "b", "c", "d", "e"})
        if (auto v = profile.Read("WORKING", name)) FUZZ_CHECK(v->find('\n') == std::string::npos);

    bool written = false;
    try {
        profile.Write(section, key, value);
        written = true;
    } catch (const ProfileError&) {
    }
    const std::string after = ReadBytes(file);
    if (!written) {
        FUZZ_CHECK(after == content);  // a refused write changes nothing
        return 0;
    }
    FUZZ_CHECK(section.find_first_of(std::string_view("\r\n\0]", 4)) == std::string::npos);
    FUZZ_CHECK(key.find_first_of(std::string_view("\r\n\0=", 4)) == std::string::npos);
    FUZZ_CHECK(KeptLines(Texts(content), Texts(after), !content.empty() && content.back() != '\n'));
    // A key that was written reads back; writing it again changes no byte.
    FUZZ_CHECK(profile.Read(section, key) == Dequoted(Trim(value)));
    profile.Write(section, key, value);
    FUZZ_CHECK(ReadBytes(file) == after);
    return 0;
}
