#pragma once
// Real files in a fresh folder per test, made with the real engine.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/InstallationFiles.h"
#include "store/BlankDatabase.h"
#include "store/Database.h"

namespace driftsort::test {

inline constexpr const char* Password = "qoxtir";

class TempFolder {
public:
    TempFolder()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info ? std::string(info->test_suite_name()) + "-" + info->name() : "test";
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
        path_ = std::filesystem::temp_directory_path() /
                ("driftsort-" + name + "-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void WriteText(const std::filesystem::path& file, const std::string& text)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << file;
}

inline std::string ReadBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Byte comparison that reports sizes and the first difference, not the bytes.
inline ::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected)
{
    if (actual == expected) return ::testing::AssertionSuccess();
    std::size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i])
        ++i;
    return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                         << ", first difference at byte " << i;
}

// installation.ini with the password, BlankDb and MeasurementDb.
inline void MakeInstallation(const std::filesystem::path& folder, int components = 16)
{
    WriteText(folder / "installation.ini", std::string("[database]\nDataPassword=") + Password + "\n");
    std::filesystem::permissions(folder / "installation.ini",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    MakeInstallationDatabases(folder, Password, components);
}

using Reading = std::optional<double>;

inline Value ToValue(const Reading& r) { return r ? Value{*r} : Value{}; }

// Readings written past the dataset, as another program would.
inline void SetReadings(const std::filesystem::path& db, std::int64_t h, Reading a, Reading b, Reading c)
{
    auto conn = Database::Open(db, Password, Access::ReadWrite);
    Statement s = conn->Prepare("UPDATE xxx SET a = ?, b = ?, c = ? WHERE h = ?");
    s.Bind(1, ToValue(a));
    s.Bind(2, ToValue(b));
    s.Bind(3, ToValue(c));
    s.Bind(4, std::int64_t{h});
    s.Step();
    ASSERT_EQ(conn->Changes(), 1);
}

// One row of table xxx as stored in the file, read through a new connection.
inline std::array<Value, 3> StoredReadings(const std::filesystem::path& db, std::int64_t h)
{
    auto conn = Database::Open(db, Password, Access::ReadOnly);
    Statement s = conn->Prepare("SELECT a, b, c FROM xxx WHERE h = ?");
    s.Bind(1, std::int64_t{h});
    if (!s.Step()) return {Value{std::string("no row")}, Value{}, Value{}};
    return {s.Column(0), s.Column(1), s.Column(2)};
}

inline std::int64_t StoredCount(const std::filesystem::path& db, const std::string& where = "1")
{
    auto conn = Database::Open(db, Password, Access::ReadOnly);
    Statement s = conn->Prepare("SELECT count(*) FROM xxx WHERE " + where);
    s.Step();
    return std::get<std::int64_t>(s.Column(0));
}

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string ShellQuoted(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The tools are run through a POSIX shell; tests that need one skip elsewhere.
#ifdef _WIN32
inline constexpr bool HasPosixShell = false;
#else
inline constexpr bool HasPosixShell = true;
#endif

// Runs a command line through the shell; stderr goes to errFile.
RunResult Run(const std::string& command, const std::filesystem::path& errFile);

// A helper program built beside the tests, by its name without an extension.
std::filesystem::path HelperProgram(const std::string& name);

// Starts program with args (UTF-8), reads its output lines until "done" and kills it
// at once, as a station losing power would end it. killed says whether it
// was still running then.
std::vector<std::string> RunUntilDoneThenKill(const std::filesystem::path& program,
                                              const std::vector<std::string>& args, bool& killed);

}  // namespace driftsort::test
