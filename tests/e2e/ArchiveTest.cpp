// Code "2" between two runs of the host simulator: the first run is kept in
// runs/ and reads back with the installed exporter.
#include <gtest/gtest.h>
#include <QDBusMessage>
#include <QProcess>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "BusProgram.h"
#include "FileText.h"

using namespace driftsort::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The two streams stay apart so that out can be compared as pure CSV, while err serves as the
// message when an exit code is not 0.
struct ToolOutput {
    int exitCode = -1;
    std::string out, err;
};

// Runs a program from the installation's own folder and blocks for at most 60 seconds. QProcess
// buffers both streams during the wait, so a long CSV cannot stall the tool on a full pipe.
ToolOutput Tool(const Installation& inst, const QString& name, const QStringList& arguments)
{
    QProcess p;
    p.start(QString::fromStdString((inst.Folder() / name.toStdString()).string()), arguments);
    p.waitForFinished(60000);
    return {p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

// h -> "a,b,c" as the simulator wrote them.
std::map<int, std::string> Sent(const fs::path& file)
{
    std::map<int, std::string> rows;
    std::ifstream in(file);
    std::string line;
    // The heading line is dropped; std::stoi would throw on a heading that is not a number.
    std::getline(in, line);
    while (std::getline(in, line)) {
        // Only the first comma splits: "5,25,1,10" becomes key 5 with "25,1,10". A repeated key
        // keeps its last line.
        const auto comma = line.find(',');
        rows[std::stoi(line.substr(0, comma))] = line.substr(comma + 1);
    }
    return rows;
}

// h -> "a,b,c" of the exporter's CSV, numbers as the simulator writes them.
std::map<int, std::string> Exported(const std::string& csv)
{
    std::map<int, std::string> rows;
    std::stringstream in(csv);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ','))
            f.push_back(cell);
        // A line with fewer than four cells holds no full reading. Cells after the fourth are
        // ignored, so "5,25,1,10,x" also gives key 5 with "25,1,10", the form Sent returns.
        if (f.size() < 4) continue;
        rows[std::stoi(f[0])] = f[1] + "," + f[2] + "," + f[3];
    }
    return rows;
}

class ArchiveTest : public ::testing::Test {
protected:
    // Each test makes its Program as a local, so the program is gone before the bus and the
    // installation it refers to.
    PrivateBus bus;
    Installation inst;

    void SimulatedRun(const char* seed, const fs::path& readings)
    {
        const auto failed = PlayHostRun(
            inst, bus, {"--seed", seed, "--quiet", "--readings", QString::fromStdString(readings.string())});
        // A fatal assertion leaves only this helper; the calling test goes on after it.
        ASSERT_FALSE(failed) << *failed;
    }
};

}  // namespace

TEST_F(ArchiveTest, TheFirstRunIsKeptWhenCodeTwoStartsTheNext)
{
    Program program(inst, bus);
    ASSERT_TRUE(program.Start());
    const auto firstSent = inst.Folder() / "first.csv", secondSent = inst.Folder() / "second.csv";
    SimulatedRun("7", firstSent);
    // Exported before the code is poked, because this text is the reference for the kept file and
    // the working file is about to change.
    const auto first = Tool(inst, "driftsort-results", {QString::fromStdString(inst.Folder().string())});
    ASSERT_EQ(first.exitCode, 0) << first.err;

    ASSERT_EQ(program.Poke("shua", "2").type(), QDBusMessage::ReplyMessage);
    // The reply shows only that the poke was answered; the second run waits until shua reads "0"
    // again.
    ASSERT_TRUE(WaitFor([&] { return program.Item("shua") == "0"; }, 5s));
    Pump(300ms);
    SimulatedRun("8", secondSent);

    // The extension test passes over names such as "x.mdb-wal" and "x.mdb.partial", whose
    // extensions are ".mdb-wal" and ".partial".
    std::vector<fs::path> runs;
    for (const auto& entry : fs::directory_iterator(inst.Folder() / "runs"))
        if (entry.path().extension() == ".mdb") runs.push_back(entry.path());
    ASSERT_EQ(runs.size(), 1u);
    // The working parameters the host had sent, kept with the run.
    EXPECT_EQ(FileText(fs::path(runs[0]).replace_extension(".ini")),
              "[run]\nMaxComponent=768\nDiffLimit=11.2\nRoomTemp=25\nLowTemp=-45\nHighTemp=85\n");
    // The suffix is appended to the whole name, whereas the .ini above replaces the extension.
    EXPECT_FALSE(fs::exists(runs[0].string() + "-wal"));
    EXPECT_NE(inst.Log().find(runs[0].filename().string()), std::string::npos) << inst.Log();

    // The kept file reads back exactly as the working one did before "2".
    const auto kept = Tool(inst, "driftsort-results", {QString::fromStdString(runs[0].string())});
    ASSERT_EQ(kept.exitCode, 0) << kept.err;
    EXPECT_EQ(kept.out, first.out);
    const auto sent = Sent(firstSent);
    ASSERT_EQ(sent.size(), 768u);
    const auto keptRows = Exported(kept.out);
    ASSERT_EQ(keptRows.size(), 768u);
    // Counting matches gives one failure instead of up to 768. A missing key makes at() throw, and
    // with equal sizes 768 matches mean the same keys on both sides.
    int same = 0;
    for (const auto& [h, readings] : sent)
        same += keptRows.at(h) == readings;
    EXPECT_EQ(same, 768);

    // The working file holds the second run only.
    const auto now = Tool(inst, "driftsort-results", {QString::fromStdString(inst.Folder().string())});
    ASSERT_EQ(now.exitCode, 0) << now.err;
    EXPECT_EQ(Exported(now.out), Sent(secondSent));
    // Seeds 7 and 8 must give different readings, or the comparison above could not tell the
    // second run from the first.
    EXPECT_NE(Sent(secondSent), sent);

    const auto list = Tool(inst, "driftsort-results", {"--runs", QString::fromStdString(inst.Folder().string())});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.out.substr(0, list.out.find("\r\n")),
              "file,time,measured,failing,MaxComponent,DiffLimit,RoomTemp,LowTemp,HighTemp");
    EXPECT_NE(list.out.find("runs/" + runs[0].filename().string() + ","), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(",768,"), std::string::npos) << list.out;
    // The row ends in the five parameters in heading order, the same values as in the .ini file.
    EXPECT_NE(list.out.find(",768,11.2,25,-45,85\r\n"), std::string::npos) << list.out;
    EXPECT_TRUE(program.Running());
}

TEST_F(ArchiveTest, TheLeftoversOfAKeepingCutShortGoWhenTheProgramStarts)
{
    // The files must exist before Start, since the clearing under test belongs to the program's
    // start.
    fs::create_directories(inst.Folder() / "runs");
    const auto partial = inst.Folder() / "runs" / "2024-01-01_000000.mdb.partial";
    const auto notes = inst.Folder() / "runs" / "notes.txt";
    // Each stream is a temporary, closed at once, so both files are written before the program
    // runs.
    for (const auto& file : {partial, notes})
        std::ofstream(file) << "left";
    Program program(inst, bus);
    ASSERT_TRUE(program.Start());
    EXPECT_TRUE(WaitFor([&] { return !fs::exists(partial); }, 5s));
    // Checked once the partial file is gone, to show that the clearing spares unrelated files in
    // the same folder.
    EXPECT_TRUE(fs::exists(notes));
    EXPECT_NE(inst.Log().find("2024-01-01_000000.mdb.partial, left by a keeping cut short"), std::string::npos)
        << inst.Log();
}
