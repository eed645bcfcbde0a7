// Codes "6" and "7" of the Windows program, DriftSort.exe of the installation
// ./x install-windows made (DRIFTSORT_WIN_INSTALL), run under Wine in its own
// prefix (WINEPREFIX) and printing through GDI to the private CUPS server of
// the test run: Wine lists its queues as printers and takes the default from
// PRINTER. The same list cases as the Linux printing, read back from the
// PostScript each job sends to a listener of the test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "CupsOutput.h"
#include "Installation.h"
#include "ListCases.h"
#include "ListenerQueue.h"
#include "SeededDatabase.h"
#include "store/DatabaseConnections.h"

using namespace driftsort;
using namespace driftsort::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// An environment variable of this process, and so of the programs it starts.
class Setting {
public:
    Setting(const char* name, const std::string& value) : name_(name)
    {
        if (const char* v = std::getenv(name)) saved_ = v;
        setenv(name, value.c_str(), 1);
    }
    ~Setting()
    {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// Full-width forms as ASCII: the PDF copy of the Windows program is set in
// libharu's built-in SimSun, whose half-width Latin glyphs poppler reads back
// as the full-width letters of the same character collection.
std::string Narrow(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == 0xEF && i + 2 < s.size()) {
            const unsigned code = ((c & 0x0F) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6) |
                                  (static_cast<unsigned char>(s[i + 2]) & 0x3F);
            if (code >= 0xFF01 && code <= 0xFF5E) {
                out += char(code - 0xFF01 + 0x21);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// A copy of the Windows installation in a temporary folder, its program
// started and ended through Wine.
class WineInstallation {
public:
    WineInstallation() : inst_(WindowsInstallation()) {}
    ~WineInstallation() { Stop(); }
    fs::path Db() const { return folder_ / "DData.mdb"; }
    fs::path ReportFolder() const { return folder_ / "E" / "试验报告_ISO124P"; }

    std::string Wine(const std::string& args) const
    {
        return RunCommand("cd " + Quoted(folder_.string()) + " && wine64 " + args + " 2>/dev/null");
    }
    std::string Item(const std::string& item) const
    {
        const std::string text = Wine("driftsort-dde.exe request " + item);
        return text.substr(0, text.find_first_of("\r\n"));
    }
    // Started with this process's environment; true once it answers on DDE.
    bool Start()
    {
        RunCommand("cd " + Quoted(folder_.string()) + " && (wine64 DriftSort.exe >/dev/null 2>&1 &)");
        running_ = WaitUntil([&] { return Item("shua") == "0"; }, 60s);
        return running_;
    }
    void Stop()
    {
        if (!running_) return;
        running_ = false;
        const int ended = Logged("[exit] ended");
        Wine("driftsort-dde.exe poke shua 8");
        if (!WaitUntil([&] { return Logged("[exit] ended") > ended; }, 30s)) Wine("taskkill /f /im DriftSort.exe");
    }
    // Pokes the code and waits until the poll has taken it.
    bool Command(const std::string& code)
    {
        Wine("driftsort-dde.exe poke shua " + code);
        return WaitUntil([&] { return Item("shua") == "0"; }, 30s);
    }
    std::string Log() const { return inst_.Log(); }
    int Logged(const std::string& fragment) const
    {
        int n = 0;
        const std::string log = Log();
        for (std::size_t at = 0; (at = log.find(fragment, at)) != std::string::npos; at += fragment.size())
            ++n;
        return n;
    }
    // The limit the program reads at its start.
    void SetLimit(double limit)
    {
        std::ofstream(folder_ / "abc.ini", std::ios::binary)
            << "[WORKING]\r\na=25\r\nb=-45\r\nc=85\r\nd=768\r\ne=" << limit << "\r\n";
    }
    void Store(const std::vector<Readings>& readings)
    {
        DatabaseConnections connections(inst_.Password());
        ClearReadings(connections.Get(Db()));
        StoreReadings(connections.Get(Db()), readings);
        connections.CloseAll();
    }
    // The list's copy in the day folder, newest first by name.
    fs::path LatestCopy(const std::string& ending) const
    {
        fs::path latest;
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(ReportFolder(), ec)) {
            const std::string name = e.path().filename().string();
            if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0 &&
                (latest.empty() || e.path().filename() > latest.filename()))
                latest = e.path();
        }
        return latest;
    }

private:
    // The Windows installation ./x made, as this (Linux) side names it.
    static fs::path WindowsInstallation()
    {
        const char* source = std::getenv("DRIFTSORT_WIN_INSTALL");
        if (!source || !*source || !fs::exists(fs::path(source) / "DriftSort.exe"))
            throw std::runtime_error("DRIFTSORT_WIN_INSTALL names no Windows installation; run through ./x test");
        return source;
    }

    Installation inst_;
    const fs::path& folder_ = inst_.Folder();
    bool running_ = false;
};

// Every line of the job inside the paper's printable area; its texts.
std::vector<std::string> CheckedLines(const std::string& postScript, const Paper& paper, const fs::path& work)
{
    std::vector<PageBox> pages;
    const auto lines = PostScriptLines(postScript, work, &pages);
    EXPECT_EQ(pages.size(), 1u);
    if (!pages.empty()) {
        EXPECT_NEAR(pages[0].width, paper.width, 1);
        EXPECT_NEAR(pages[0].height, paper.height, 1);
    }
    std::vector<std::string> texts;
    for (const auto& line : lines) {
        SCOPED_TRACE(line.text);
        EXPECT_GE(line.x, paper.left - 0.5);
        EXPECT_LE(line.right, paper.right);
        EXPECT_GE(line.y, paper.height - paper.top);
        EXPECT_LE(line.bottom, paper.height - paper.bottom);
        texts.push_back(line.text);
    }
    if (!lines.empty()) {
        EXPECT_NEAR(lines[0].x, paper.left, 2) << "the first line is not at the printable area's left edge";
        EXPECT_LT(lines[0].y - (paper.height - paper.top), 8) << "the first line is not at its top";
    }
    return texts;
}

class WinePrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("CUPS_SERVER") || !std::getenv("WINEPREFIX"))
            GTEST_SKIP() << "no private CUPS server or Wine prefix; ./x test runs this";
    }
};

}  // namespace

TEST_F(WinePrintTest, TheListCasesPrintOneJobAPageInsideThePrintableArea)
{
    ListenerQueue queue("DriftSort-WineLaser", LaserA4, ListenerQueue::Device::Receives);
    Setting printer("PRINTER", queue.Name());
    WineInstallation inst;
    std::size_t jobs = 0;
    std::optional<double> limit;
    for (const auto& c : ListCases()) {
        SCOPED_TRACE(c.name);
        if (limit != c.limit) {
            inst.Stop();
            inst.SetLimit(c.limit);
        }
        inst.Store(c.readings);
        if (limit != c.limit) {
            ASSERT_TRUE(inst.Start()) << inst.Log();
        }
        limit = c.limit;
        const std::string code = c.verdict == std::string("不合格") ? "6" : "7";
        const std::string list = code == "6" ? "fail list" : "pass list";
        const int before = inst.Logged(list + ": ");
        ASSERT_TRUE(inst.Command(code)) << inst.Log();
        ASSERT_TRUE(WaitUntil([&] { return inst.Logged(list + ": ") > before; }, 60s)) << inst.Log();
        if (c.jobs.empty()) {
            EXPECT_EQ(inst.Logged(list + ": no components; nothing printed"), 1) << inst.Log();
            continue;
        }
        const auto received = queue.WaitForJobs(jobs + c.jobs.size());
        std::vector<std::vector<std::string>> texts;
        for (std::size_t j = jobs; j < received.size(); ++j)
            texts.push_back(CheckedLines(received[j], LaserA4, queue.Folder()));
        EXPECT_EQ(texts, c.jobs);
        jobs = received.size();
        // The copy holds the same lines.
        std::vector<std::string> all, copied;
        for (const auto& job : c.jobs)
            all.insert(all.end(), job.begin(), job.end());
        for (const auto& line : ReadLines(inst.LatestCopy(code == "6" ? "_Fail.pdf" : "_Pass.pdf")))
            copied.push_back(Narrow(line.text));
        EXPECT_EQ(copied, all);
    }
    EXPECT_TRUE(WaitUntil(
        [&] { return inst.Logged("handed to the printer by the spooler of " + queue.Name()) == int(jobs); }, 30s))
        << inst.Log();
    EXPECT_EQ(inst.Logged(" error "), 0) << inst.Log();
}

TEST_F(WinePrintTest, OnLetterEveryLabelOfAFullPageLiesInsideThePrintableArea)
{
    ListenerQueue queue("DriftSort-WineLetter", LaserLetter, ListenerQueue::Device::Receives);
    Setting printer("PRINTER", queue.Name());
    WineInstallation inst;
    std::vector<Readings> failing;
    for (int h = 1; h <= 42; ++h)
        failing.push_back(Failing(h));
    inst.Store(failing);
    ASSERT_TRUE(inst.Start()) << inst.Log();
    ASSERT_TRUE(inst.Command("6")) << inst.Log();
    const auto received = queue.WaitForJobs(1);
    EXPECT_EQ(CheckedLines(received[0], LaserLetter, queue.Folder()), Labels(1, 42, " Fail"));
    EXPECT_TRUE(WaitUntil([&] { return inst.Logged("fail list, page 1 of 1: handed to the printer") == 1; }, 30s))
        << inst.Log();
    EXPECT_EQ(inst.Logged("fail list: the printable area is 720.0 pt high, less than 42 lines of "), 1) << inst.Log();
}

// The failures of the Linux printing, as GDI meets them: each is logged under
// the command with the page, and the copy is still kept.
TEST_F(WinePrintTest, APrinterThatIsNotThereOrRefusesFailsTheListAtItsPage)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& queue)> before;  // after the program started
        const char* logged;
    };
    const Case cases[] = {
        {"a queue that refuses jobs", [](const std::string& q) { RunCommand("cupsreject " + Quoted(q)); },
         "fail list, page 1 of 2: the printer "},
        {"a printer removed while the program runs",
         [](const std::string& q) { RunCommand("lpadmin -x " + Quoted(q)); }, "fail list, page 1 of 2: the printer "},
    };
    std::vector<Readings> failing;
    for (int h = 1; h <= 43; ++h)
        failing.push_back(Failing(h));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListenerQueue queue("DriftSort-WineFailing", LaserA4, ListenerQueue::Device::Receives);
        Setting printer("PRINTER", queue.Name());
        WineInstallation inst;
        inst.Store(failing);
        ASSERT_TRUE(inst.Start()) << inst.Log();
        c.before(queue.Name());
        ASSERT_TRUE(inst.Command("6")) << inst.Log();
        ASSERT_TRUE(WaitUntil([&] { return inst.Logged("error [command 6] ") == 1; }, 60s)) << inst.Log();
        EXPECT_EQ(inst.Logged(std::string("error [command 6] ") + c.logged + queue.Name()), 1) << inst.Log();
        EXPECT_EQ(inst.Logged("(0 jobs sent before)"), 1) << inst.Log();
        EXPECT_FALSE(inst.LatestCopy("_Fail.pdf").empty()) << "no copy kept";
        EXPECT_EQ(queue.Jobs(), 0u);
        RunCommand("cupsaccept " + Quoted(queue.Name()) + " 2>/dev/null");
    }
}

// Wine lists no printer when it reaches no CUPS server.
TEST_F(WinePrintTest, WithoutADefaultPrinterTheListIsLoggedUnderTheCommand)
{
    const fs::path none = fs::temp_directory_path() / ("driftsort-no-cups-" + std::to_string(getpid()) + ".sock");
    Setting server("CUPS_SERVER", none.string());
    WineInstallation inst;
    inst.Store({Failing(5)});
    // Wine keeps the default printer it was given last; the registry forgets it.
    inst.Wine("reg delete \"HKCU\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows\" /v Device /f");
    ASSERT_TRUE(inst.Start()) << inst.Log();
    ASSERT_TRUE(inst.Command("6")) << inst.Log();
    ASSERT_TRUE(WaitUntil([&] { return inst.Logged("error [command 6] ") == 1; }, 60s)) << inst.Log();
    EXPECT_EQ(inst.Logged("error [command 6] fail list, page 1 of 1: there is no default printer"), 1) << inst.Log();
    EXPECT_FALSE(inst.LatestCopy("_Fail.pdf").empty()) << "no copy kept";
    // The program goes on: a batch is still stored.
    EXPECT_TRUE(inst.Command("4")) << inst.Log();
}
