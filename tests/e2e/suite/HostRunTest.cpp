// Whole test runs of the host simulator, the runs code 2 keeps, and the
// installation's channel tool, against the installed program.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "EndToEnd.h"
#include "FileText.h"
#include "ResultsCsv.h"
#include "common/PathText.h"

using namespace driftsort;
using namespace driftsort::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class HostRunTest : public ProgramTest {
protected:
    // Plays a whole run with the seed; what it sent goes to readings.
    void SimulatedRun(const char* seed, const fs::path& readings)
    {
        const ToolRun sim =
            station->Tool("driftsort-hostsim", {"--seed", seed, "--quiet", "--readings", Utf8FromPath(readings)}, 240s);
        ASSERT_EQ(sim.exitCode, 0) << sim.out << inst.Log();
    }
    ToolRun Exporter(const std::vector<std::string>& args) { return station->Tool("driftsort-results", args); }
};

// h -> "a,b,c" as the simulator wrote them.
std::map<int, std::string> Sent(const fs::path& file)
{
    std::map<int, std::string> rows;
    std::istringstream in(FileText(file));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto comma = line.find(',');
        rows[std::stoi(line.substr(0, comma))] = line.substr(comma + 1);
    }
    return rows;
}

// h -> "a,b,c" of the exporter's CSV, numbers as the simulator writes them.
std::map<int, std::string> Exported(const std::string& csv)
{
    std::map<int, std::string> rows;
    for (const auto& [h, f] : ResultRows(csv))
        rows[h] = f[1] + "," + f[2] + "," + f[3];
    return rows;
}

}  // namespace

TEST_F(HostRunTest, AWholeRunFromTheHostSimulatorIsStoredAndJudged)
{
    const fs::path sent = inst.File("sent.csv");
    SimulatedRun("7", sent);

    std::istringstream in(FileText(sent));
    std::string line;
    std::getline(in, line);
    ASSERT_EQ(line, "h,a,b,c");
    const auto rows = Results({"--limit", "11.2"});
    int count = 0, failing = 0, implausible = 0;
    while (std::getline(in, line)) {
        const auto f = SplitCsvLine(line);
        const int h = std::stoi(f[0]);
        SCOPED_TRACE(line);
        ASSERT_TRUE(rows.count(h));
        const auto& r = rows.at(h);
        const double a = std::stod(f[1]), b = std::stod(f[2]), c = std::stod(f[3]);
        EXPECT_DOUBLE_EQ(std::stod(r[1]), a);
        EXPECT_DOUBLE_EQ(std::stod(r[2]), b);
        EXPECT_DOUBLE_EQ(std::stod(r[3]), c);
        // The rule, computed here on its own: one-decimal drifts within the
        // limit and every reading strictly inside +-8000 mV.
        const double cz1 = std::round((b - a) * 10) / 10, cz2 = std::round((c - a) * 10) / 10;
        const bool plausible = std::fabs(a) < 8000 && std::fabs(b) < 8000 && std::fabs(c) < 8000;
        const bool pass = std::fabs(cz1) <= 11.2 + 1e-9 && std::fabs(cz2) <= 11.2 + 1e-9 && plausible;
        // Exact halves may round either way; those are left out of the verdict check.
        const bool half = std::fabs(std::fabs(b - a) * 10 - std::floor(std::fabs(b - a) * 10) - 0.5) < 1e-6 ||
                          std::fabs(std::fabs(c - a) * 10 - std::floor(std::fabs(c - a) * 10) - 0.5) < 1e-6;
        if (!half) {
            EXPECT_EQ(r[6], pass ? "合格" : "不合格");
        }
        failing += !pass;
        implausible += !plausible;
        ++count;
    }
    EXPECT_EQ(count, 768);
    EXPECT_EQ(rows.size(), 768u);
    EXPECT_GT(failing, 0);
    EXPECT_GT(implausible, 0);
    EXPECT_TRUE(program->Running());
}

// Code 2 between two runs: the first run is kept in runs/ and reads back
// with the installed exporter.
TEST_F(HostRunTest, TheFirstRunIsKeptWhenCodeTwoStartsTheNext)
{
    const fs::path firstSent = inst.File("first.csv"), secondSent = inst.File("second.csv");
    SimulatedRun("7", firstSent);
    const ToolRun first = Exporter({Utf8FromPath(inst.Folder())});
    ASSERT_EQ(first.exitCode, 0) << first.out;

    ASSERT_TRUE(Command(*program, "2"));
    ASSERT_TRUE(Command(*program, "4"));  // the poll takes it once the reset is over
    SimulatedRun("8", secondSent);

    std::vector<fs::path> runs;
    for (const auto& entry : fs::directory_iterator(inst.File("runs")))
        if (entry.path().extension() == ".mdb") runs.push_back(entry.path());
    ASSERT_EQ(runs.size(), 1u);
    const std::string name = Utf8FromPath(runs[0].filename());
    // The working parameters the host had sent, kept with the run.
    EXPECT_EQ(FileText(fs::path(runs[0]).replace_extension(".ini")),
              "[run]\nMaxComponent=768\nDiffLimit=11.2\nRoomTemp=25\nLowTemp=-45\nHighTemp=85\n");
    EXPECT_FALSE(fs::exists(fs::path(runs[0]).concat("-wal")));
    EXPECT_TRUE(Logged(name)) << inst.Log();

    // The kept file reads back exactly as the working one did before "2".
    const ToolRun kept = Exporter({Utf8FromPath(runs[0])});
    ASSERT_EQ(kept.exitCode, 0) << kept.out;
    EXPECT_EQ(kept.out, first.out);
    const auto sent = Sent(firstSent);
    ASSERT_EQ(sent.size(), 768u);
    const auto keptRows = Exported(kept.out);
    ASSERT_EQ(keptRows.size(), 768u);
    int same = 0;
    for (const auto& [h, readings] : sent)
        same += keptRows.at(h) == readings;
    EXPECT_EQ(same, 768);

    // The working file holds the second run only.
    const ToolRun now = Exporter({Utf8FromPath(inst.Folder())});
    ASSERT_EQ(now.exitCode, 0) << now.out;
    EXPECT_EQ(Exported(now.out), Sent(secondSent));
    EXPECT_NE(Sent(secondSent), sent);

    const ToolRun list = Exporter({"--runs", Utf8FromPath(inst.Folder())});
    ASSERT_EQ(list.exitCode, 0) << list.out;
    EXPECT_EQ(list.out.substr(0, list.out.find("\r\n")),
              "file,time,measured,failing,MaxComponent,DiffLimit,RoomTemp,LowTemp,HighTemp");
    EXPECT_NE(list.out.find("runs/" + name + ","), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(",768,"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(",768,11.2,25,-45,85\r\n"), std::string::npos) << list.out;
    EXPECT_TRUE(program->Running());
}

TEST(KeptRunsTest, TheLeftoversOfAKeepingCutShortGoWhenTheProgramStarts)
{
    const auto station = MakeStation();
    Installation& inst = station->Inst();
    fs::create_directories(inst.File("runs"));
    const fs::path partial = inst.File("runs/2024-01-01_000000.mdb.partial");
    const fs::path notes = inst.File("runs/notes.txt");
    for (const auto& file : {partial, notes})
        std::ofstream(file) << "left";
    const auto program = station->Program();
    ASSERT_TRUE(program->Start()) << inst.Log();
    EXPECT_TRUE(station->WaitFor([&] { return !fs::exists(partial); }, 5s));
    EXPECT_TRUE(fs::exists(notes));
    EXPECT_NE(inst.Log().find("2024-01-01_000000.mdb.partial, left by a keeping cut short"), std::string::npos)
        << inst.Log();
}

TEST_F(HostRunTest, TheChannelToolPokesRequestsAndAdvises)
{
    ToolRun run = station->Tool("driftsort-dde", {"poke", "ddd", "25,1,10"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(station->Tool("driftsort-dde", {"request", "ddd"}).out, "25,1,10\r\n");
    run = station->Tool("driftsort-dde", {"poke", "nosuch", "x"});
    EXPECT_NE(run.exitCode, 0);

    // Codes the poll leaves in place, each new, until the tool shows one:
    // its link is then in place, and it shows every later one.
    std::vector<std::string> poked;
    auto linked = [&](RunningTool& tool, const char* item) {
        return WaitFor(
            [&] {
                if (!tool.Output().empty() || tool.Finished()) return true;
                poked.push_back("9" + std::to_string(poked.size()));
                station->Tool("driftsort-dde", {"poke", item, poked.back()});
                return WaitFor([&] { return !tool.Output().empty(); }, 300ms);
            },
            20s);
    };
    const auto advise = station->StartTool("driftsort-dde", {"advise", "shua", "--timeout", "30"});
    ASSERT_TRUE(linked(*advise, "shua"));
    // From the first value it showed on, every one poked.
    std::string expected;
    auto first = std::find_if(poked.begin(), poked.end(),
                              [&](const std::string& p) { return advise->Output().rfind(p + "\r\n", 0) == 0; });
    for (; first != poked.end(); ++first)
        expected += *first + "\r\n";
    ASSERT_FALSE(expected.empty()) << advise->Output();
    // A command, then the poll's reset.
    ASSERT_EQ(station->Tool("driftsort-dde", {"poke", "shua", "4"}).exitCode, 0);
    expected += "4\r\n0\r\n";
    EXPECT_TRUE(WaitFor([&] { return advise->Output().size() >= expected.size(); }, 10s));
    EXPECT_EQ(advise->Output(), expected);
    EXPECT_FALSE(advise->Finished());

    // With a count, the tool ends by itself after that many updates.
    poked.clear();
    const auto once = station->StartTool("driftsort-dde", {"advise", "ddd", "--count", "1", "--timeout", "30"});
    ASSERT_TRUE(linked(*once, "ddd"));
    ASSERT_TRUE(WaitFor([&] { return once->Finished(); }, 10s));
    EXPECT_EQ(once->ExitCode(), 0);
    const std::string line = once->Output();
    EXPECT_TRUE(std::find_if(poked.begin(), poked.end(), [&](const std::string& p) { return line == p + "\r\n"; }) !=
                poked.end())
        << line;
}
