// Batches through the bus into the installed program's database, read back
// with the installed exporter.
#include <gtest/gtest.h>
#include <QDBusMessage>
#include <QProcess>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "BusProgram.h"
#include "FileText.h"
#include "Readings.h"
#include "ResultsCsv.h"

using namespace driftsort::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The cells stay text, so an empty cell remains distinct from a reading of 0.
struct Row {
    std::string h, a, b, c, cz1, cz2, jy;
};

// h -> row, from driftsort-results of the installation.
std::map<int, Row> Results(const Installation& inst, const QStringList& extra = {})
{
    // Exports the whole installation folder rather than a single kept file. Options in extra go
    // before the folder.
    QProcess p;
    p.start(QString::fromStdString((inst.Folder() / "driftsort-results").string()),
            extra + QStringList{QString::fromStdString(inst.Folder().string())});
    p.waitForFinished(30000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    std::map<int, Row> rows;
    for (const auto& [h, f] : ResultRows(p.readAllStandardOutput().toStdString()))
        rows[h] = {f[0], f[1], f[2], f[3], f[4], f[5], f[6]};
    return rows;
}

class IngestTest : public ::testing::Test {
protected:
    PrivateBus bus;
    Installation inst;

    // Pokes a batch and waits until the poll has taken it.
    void Batch(Program& program, const QString& sss, const QString& ddd)
    {
        // The order matters: sss and ddd must be in place before shua becomes 1, which tells the
        // program to take them. shua reading "0" again shows that it has.
        ASSERT_EQ(program.Poke("sss", sss).type(), QDBusMessage::ReplyMessage);
        ASSERT_EQ(program.Poke("ddd", ddd).type(), QDBusMessage::ReplyMessage);
        ASSERT_EQ(program.Poke("shua", "1").type(), QDBusMessage::ReplyMessage);
        ASSERT_TRUE(WaitFor([&] { return program.Item("shua") == "0"; }, 5s));
        Pump(100ms);
    }
};

}  // namespace

TEST_F(IngestTest, AWholeRunFromTheHostSimulatorIsStoredAndJudged)
{
    Program program(inst, bus);
    ASSERT_TRUE(program.Start());
    // The simulator writes down what it sent, which gives the test a source that has not passed
    // through the program or its database.
    const auto readingsFile = inst.Folder() / "sent.csv";
    const auto failed =
        PlayHostRun(inst, bus, {"--seed", "7", "--quiet", "--readings", QString::fromStdString(readingsFile.string())});
    ASSERT_FALSE(failed) << *failed;

    std::ifstream sent(readingsFile);
    std::string line;
    std::getline(sent, line);
    ASSERT_EQ(line, "h,a,b,c");
    const auto rows = Results(inst, {"--limit", "11.2"});
    int count = 0, failing = 0, implausible = 0;
    while (std::getline(sent, line)) {
        const auto f = SplitCsvLine(line);
        const int h = std::stoi(f[0]);
        SCOPED_TRACE(line);
        ASSERT_TRUE(rows.count(h));
        const Row& r = rows.at(h);
        const double a = std::stod(f[1]), b = std::stod(f[2]), c = std::stod(f[3]);
        EXPECT_DOUBLE_EQ(std::stod(r.a), a);
        EXPECT_DOUBLE_EQ(std::stod(r.b), b);
        EXPECT_DOUBLE_EQ(std::stod(r.c), c);
        // The rule, computed here on its own: one-decimal drifts within the
        // limit and every reading strictly inside +-8000 mV.
        const double cz1 = std::round((b - a) * 10) / 10, cz2 = std::round((c - a) * 10) / 10;
        const bool plausible = std::fabs(a) < 8000 && std::fabs(b) < 8000 && std::fabs(c) < 8000;
        // With a = 100 and b = 111.24 the drift of 11.24 rounds to 11.2 and passes; b = 111.26
        // gives 11.3 and fails. The 1e-9 keeps floating-point noise from deciding at the limit.
        const bool pass = std::fabs(cz1) <= 11.2 + 1e-9 && std::fabs(cz2) <= 11.2 + 1e-9 && plausible;
        // Exact halves may round either way; those are left out of the verdict check.
        const bool half = std::fabs(std::fabs(b - a) * 10 - std::floor(std::fabs(b - a) * 10) - 0.5) < 1e-6 ||
                          std::fabs(std::fabs(c - a) * 10 - std::floor(std::fabs(c - a) * 10) - 0.5) < 1e-6;
        // A drift of 11.25 is 112.5 tenths, an exact half: rounded down it passes, rounded up it
        // fails.
        if (!half) {
            EXPECT_EQ(r.jy, pass ? "合格" : "不合格");
        }
        failing += !pass;
        implausible += !plausible;
        ++count;
    }
    EXPECT_EQ(count, 768);
    EXPECT_EQ(rows.size(), 768u);
    // Makes sure that the seed produced failing and implausible components; otherwise the loop
    // would have checked passes only.
    EXPECT_GT(failing, 0);
    EXPECT_GT(implausible, 0);
    EXPECT_TRUE(program.Running());
}

TEST_F(IngestTest, TheMendedStartUpFailuresStillStoreBatches)
{
    struct Case {
        const char* name;
        std::function<void(Installation&)> breakIt;
        const char* logged;
    };
    const Case cases[] = {
        {"report drive unwritable",
         [](Installation& i) {
             // With a plain file in place of the drive's folder, no folder can be created below
             // it.
             fs::remove_all(i.DriveE());
             std::ofstream(i.DriveE()) << "not a folder";
         },
         "start-up step 1 (report folder)"},
        {"host configuration unwritable",
         [](Installation& i) {
             // The link leads to a kernel file that accepts no writes, even from root, whom
             // changed file rights would not stop.
             fs::remove(i.HostFolder() / "PANMERE.INI");
             fs::create_symlink("/proc/version", i.HostFolder() / "PANMERE.INI");
         },
         "start-up step 6 (host default project)"},
        {"bad e", [](Installation& i) { std::ofstream(i.File("abc.ini")) << "[WORKING]\ne=abc\n"; },
         "start-up step 7 (abc.ini)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh installation, so no fault carries over to the next. The bus is
        // shared, which is why each program must exit before the round ends.
        Installation broken;
        c.breakIt(broken);
        Program program(broken, bus);
        ASSERT_TRUE(program.Start()) << program.Output().toStdString();
        Batch(program, "768,11.2,25,-45,85", QString::fromStdString(BatchText("25", 1, 100)));
        const auto rows = Results(broken);
        ASSERT_EQ(rows.size(), 768u);
        // Batch 1 covers h 1 to 16 with readings counting up from 100, so h 16 holds 115 and h 17
        // stays empty.
        EXPECT_EQ(rows.at(1).a, "100");
        EXPECT_EQ(rows.at(16).a, "115");
        EXPECT_EQ(rows.at(17).a, "");
        EXPECT_NE(broken.Log().find(c.logged), std::string::npos) << broken.Log();
        program.Poke("shua", "8");
        EXPECT_TRUE(program.WaitForExit(10s));
    }
}

TEST_F(IngestTest, ResetReplacesTheDatabaseAndAMissingBlankKeepsTheData)
{
    Program program(inst, bus);
    ASSERT_TRUE(program.Start());
    Batch(program, "768,11.2,25,-45,85", QString::fromStdString(BatchText("25", 1, 100)));
    ASSERT_EQ(Results(inst).at(1).a, "100");

    program.Poke("shua", "2");
    ASSERT_TRUE(WaitFor([&] { return program.Item("shua") == "0"; }, 5s));
    Pump(300ms);
    // Compared before the next batch is stored, as that would change DData.mdb.
    EXPECT_EQ(FileText(inst.File("DData.mdb")), FileText(inst.File("DDatak.mdb")));
    EXPECT_EQ(Results(inst).at(1).a, "");
    Batch(program, "768,11.2,25,-45,85", QString::fromStdString(BatchText("45", 2, 200)));
    // Batches are sixteen wide, so batch 2 starts at h = 17, and the text "45" leads to column b.
    EXPECT_EQ(Results(inst).at(17).b, "200");

    // Without the blank file the readings stay and later batches are stored.
    fs::remove(inst.File("DDatak.mdb"));
    program.Poke("shua", "2");
    ASSERT_TRUE(WaitFor([&] { return program.Item("shua") == "0"; }, 5s));
    Pump(300ms);
    Batch(program, "768,11.2,25,-45,85", QString::fromStdString(BatchText("85", 3, 300)));
    const auto rows = Results(inst);
    // This reading was stored before the second code 2, so it would be gone if the database had
    // been emptied without a blank to replace it.
    EXPECT_EQ(rows.at(17).b, "200");
    // Batch 3 starts at (3 - 1) * 16 + 1 = 33.
    EXPECT_EQ(rows.at(33).c, "300");
    EXPECT_NE(inst.Log().find("DDatak.mdb"), std::string::npos);
}
