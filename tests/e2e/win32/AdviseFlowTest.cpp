// DDE clients holding hot links, one of which stops taking its updates, seen
// from outside the program: its memory, its log, and the other clients.
#include <windows.h>
// After windows.h.
#include <psapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "DdeProgramTest.h"
#include "DdemlClient.h"

using namespace driftsort::test;
using namespace std::chrono_literals;

namespace {

// A client on a thread of its own: links the items, takes updates until it
// has seen one, then handles no message until it is released.
class StuckHolder {
public:
    explicit StuckHolder(std::vector<std::string> items)
        : linked_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), release_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        thread_ = std::thread([this, items] {
            DdemlClient dde;
            std::string error;
            bool ok = dde.Connect("DriftSort", "ff", error);
            for (const auto& item : items)
                ok = ok && dde.StartAdvise(item, CF_TEXT, error);
            std::atomic<bool> seen{false};
            dde.OnAdvise([&](const std::string&, const std::string&) { seen = true; });
            const ULONGLONG end = GetTickCount64() + 20000;
            while (ok && !seen && GetTickCount64() < end)
                DdemlClient::Pump(10);
            linkedOk_ = ok && seen;
            SetEvent(linked_);
            WaitForSingleObject(release_, INFINITE);
        });
    }
    ~StuckHolder()
    {
        SetEvent(release_);
        thread_.join();
        CloseHandle(linked_);
        CloseHandle(release_);
    }
    StuckHolder(const StuckHolder&) = delete;
    StuckHolder& operator=(const StuckHolder&) = delete;

    // Pokes until the holder has seen an update: its links are in place.
    bool Link(const std::function<void()>& poke)
    {
        for (int i = 0; i < 200; ++i) {
            poke();
            if (WaitForSingleObject(linked_, 100) == WAIT_OBJECT_0) return linkedOk_;
        }
        return false;
    }

private:
    HANDLE linked_;
    HANDLE release_;
    std::atomic<bool> linkedOk_{false};
    std::thread thread_;
};

// A client that takes every update, on the test's thread.
struct LiveHolder {
    DdemlClient dde;
    std::vector<std::string> seen;
    bool Link(const std::string& item, std::string& error)
    {
        dde.OnAdvise([this, item](const std::string& updated, const std::string& text) {
            if (updated == item) seen.push_back(text);
        });
        return dde.Connect("DriftSort", "ff", error) && dde.StartAdvise(item, CF_TEXT, error);
    }
};

// The program's private memory, as the system counts it.
SIZE_T PrivateBytes(HANDLE process)
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return GetProcessMemoryInfo(process, &counters, sizeof counters) ? counters.PagefileUsage : 0;
}

class AdviseFlowTest : public DdeProgramTest {
protected:
    void Poke(const std::string& text) { ASSERT_TRUE(dde.Poke("ddd", text, CF_TEXT, error)) << error; }
};

std::string Value(int i, std::size_t size) { return std::string(size, 'x') + std::to_string(i) + "\r\n"; }

}  // namespace

TEST_F(AdviseFlowTest, AStoppedHolderDoesNotGrowTheProgramAndLosesItsLinks)
{
    StuckHolder stuck({"ddd", "shua"});
    ASSERT_TRUE(stuck.Link([&] { Poke("linked"); }));

    // Without a bound, each update would stay with the program for the holder: 24 MB.
    const SIZE_T before = PrivateBytes(program.Process());
    ASSERT_GT(before, 0u) << "the program's memory cannot be read";
    for (int i = 0; i < 400; ++i)
        Poke(Value(i, 60000));
    const SIZE_T after = PrivateBytes(program.Process());
    std::printf("the program's private memory: %zu kB before the updates, %zu kB after\n", before / 1024, after / 1024);
    EXPECT_LT(after - before, 4u << 20) << before / 1024 << " kB before, " << after / 1024 << " kB after";

    // It does not answer: its links go, and it is logged.
    ASSERT_TRUE(WaitFor([&] { return inst.Log().find("dropped") != std::string::npos; }, 30s)) << inst.Log();
    EXPECT_NE(inst.Log().find("advise links of the DDE conversation"), std::string::npos) << inst.Log();
    const SIZE_T dropped = PrivateBytes(program.Process());
    for (int i = 0; i < 100; ++i)
        Poke(Value(i, 60000));
    EXPECT_LT(PrivateBytes(program.Process()) - dropped, 2u << 20);
    EXPECT_TRUE(program.Running());
    EXPECT_EQ(program.Item("shua"), "0");
}

TEST_F(AdviseFlowTest, HoldersThatTakeTheirUpdatesGetEachOneBesideAStoppedHolder)
{
    LiveHolder first, second;
    ASSERT_TRUE(first.Link("ddd", error)) << error;
    ASSERT_TRUE(second.Link("ddd", error)) << error;
    StuckHolder stuck({"ddd"});
    ASSERT_TRUE(stuck.Link([&] { Poke("linked"); }));

    // Enough for the stopped holder to fall behind.
    constexpr int updates = 300;
    for (int i = 0; i < updates; ++i)
        Poke(Value(i, 2000));
    for (const auto* live : {&first, &second}) {
        ASSERT_TRUE(WaitFor([&] { return !live->seen.empty() && live->seen.back() == Value(updates - 1, 2000); }))
            << live->seen.size() << " updates";
        // In order and none missing, after those of the linking.
        ASSERT_GE(live->seen.size(), static_cast<std::size_t>(updates));
        const std::size_t from = live->seen.size() - updates;
        for (int i = 0; i < updates; ++i)
            ASSERT_TRUE(live->seen[from + i] == Value(i, 2000)) << "update " << i << " of " << live->seen.size();
    }
    EXPECT_EQ(inst.Log().find("dropped"), std::string::npos) << inst.Log();
}
