#pragma once
// Kept runs made with the real engine, a log the upload's thread may write
// while a test reads it, and waiting for what the server shows.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "DataPassword.h"
#include "FileText.h"
#include "PgTestServer.h"
#include "Readings.h"
#include "SeededDatabase.h"
#include "TempFolder.h"
#include "common/Log.h"
#include "store/BlankDatabase.h"
#include "store/Database.h"
#include "store/RunFiles.h"

namespace driftsort::test {

class LockedLog final : public Log {
public:
    void Write(LogLevel level, std::string_view unit, std::string_view message) override
    {
        std::lock_guard lock(mutex_);
        text_ += std::string(LevelName(level)) + " [" + std::string(unit) + "] " + std::string(message) + "\n";
    }
    std::string Text() const
    {
        std::lock_guard lock(mutex_);
        return text_;
    }
    bool Contains(const std::string& fragment) const { return Text().find(fragment) != std::string::npos; }
    std::size_t Count(const std::string& fragment) const
    {
        const std::string text = Text();
        std::size_t n = 0;
        for (auto at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1))
            ++n;
        return n;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

// Checks done() every few milliseconds until it holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Readings as a host sends them: two decimals around a room value, a few
// without a reading, a few beyond the plausible range.
inline std::vector<Readings> SimulatedReadings(int components, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> room(-300000, 300000), drift(-1500, 1500), odd(0, 40);
    std::vector<Readings> rows;
    for (int h = 1; h <= components; ++h) {
        const double a = room(random) / 100.0;
        Readings r{h, a, (a * 100 + drift(random)) / 100.0, (a * 100 + drift(random)) / 100.0};
        const int o = odd(random);
        if (o == 0) r.c.reset();
        if (o == 1) r.b = 8000.5;
        rows.push_back(r);
    }
    return rows;
}

// A database of the program's layout at file holding rows.
inline void WriteRunFile(const std::filesystem::path& file, const std::vector<Readings>& rows, int components)
{
    MakeBlankDatabase(file, Password, components);
    StoreReadings(*Database::Open(file, Password, Access::ReadWrite), rows);
}

// A run kept as code "2" keeps it: runs/<name>, with its parameters file when given.
inline std::filesystem::path KeepRun(const std::filesystem::path& installation, const std::string& name,
                                     const std::vector<Readings>& rows, const std::optional<std::string>& parameters,
                                     int components = 0)
{
    std::filesystem::create_directories(installation / "runs");
    const auto file = installation / "runs" / name;
    WriteRunFile(file, rows, components ? components : int(rows.size()));
    if (parameters) {
        auto ini = file;
        ini.replace_extension(".ini");
        WriteText(ini, *parameters);
    }
    return file;
}

// What code "2" writes beside a run it keeps.
inline std::string KeptParameters(double limit = 11.2)
{
    return RunParametersText(WorkingParameters{25, -45, 85, 768, limit});
}

}  // namespace driftsort::test
