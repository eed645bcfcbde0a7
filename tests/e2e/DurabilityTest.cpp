// What the host was told is stored stays stored: killed at the moment a batch
// is acknowledged, ended by a signal, or with its working file damaged or
// replaced under it, the installed program loses no acknowledged reading and
// writes nothing into a file that is not its database.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "BusProgram.h"
#include "DataPassword.h"
#include "FileText.h"
#include "ImmutableFile.h"
#include "StartedUp.h"
#include "store/BlankDatabase.h"
#include "store/Database.h"

using namespace driftsort;
using namespace driftsort::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* Params = "768,11.2,25,-45,85";
constexpr const char* Tags[] = {"25", "45", "85"};  // columns a, b, c

// Kills the program the moment shua goes back to "0" after a poked "1".
class KillAtAcknowledge : public QObject {
    Q_OBJECT
public:
    qint64 pid = 0;
    bool armed = false;
    bool killed = false;
public Q_SLOTS:
    void Advise(const QString&, const QString& item, const QString& data)
    {
        if (!armed || item != "shua" || data.section("\r\n", 0, 0) != "0") return;
        ::kill(pid_t(pid), SIGKILL);
        armed = false;
        killed = true;
    }
};

// The reading sent for component h in the column of temperature t.
double Reading(int t, int h) { return (t + 1) * 1000 + h + 0.25; }

QString BatchText(int t, int g)
{
    QStringList d{Tags[t], QString::number(g)};
    for (int h = 16 * g - 15; h <= 16 * g; ++h)
        d << QString::number(Reading(t, h), 'f', 2);
    return d.join(",");
}

// h -> readings a, b, c of a database file, opened by itself.
using Stored = std::map<int, std::array<std::optional<double>, 3>>;
Stored ReadStored(const fs::path& file)
{
    Stored out;
    auto db = Database::Open(file, Password, Access::ReadOnly);
    Statement s = db->Prepare("SELECT h, a, b, c FROM xxx");
    while (s.Step()) {
        auto& row = out[int(std::get<std::int64_t>(s.Column(0)))];
        for (int i = 0; i < 3; ++i) {
            const Value v = s.Column(i + 1);
            if (auto* d = std::get_if<double>(&v))
                row[std::size_t(i)] = *d;
            else if (auto* n = std::get_if<std::int64_t>(&v))
                row[std::size_t(i)] = double(*n);
        }
    }
    return out;
}

std::string IntegrityCheck(const fs::path& file)
{
    auto db = Database::Open(file, Password, Access::ReadOnly);
    Statement s = db->Prepare("PRAGMA integrity_check");
    s.Step();
    return ValueText(s.Column(0));
}

// How many of the batches (t, g) are missing from file, reading by reading.
int Missing(const fs::path& file, const std::vector<std::pair<int, int>>& batches)
{
    const Stored stored = ReadStored(file);
    int missing = 0;
    for (auto [t, g] : batches)
        for (int h = 16 * g - 15; h <= 16 * g; ++h) {
            auto it = stored.find(h);
            if (it == stored.end() || it->second[std::size_t(t)] != Reading(t, h)) ++missing;
        }
    return missing;
}

std::string Bytes(const fs::path& p) { return FileText(p); }

// A copy of file alone in a fresh folder, without whatever lies beside it.
fs::path CopyAlone(const fs::path& file, const fs::path& folder)
{
    fs::create_directories(folder);
    fs::copy_file(file, folder / file.filename(), fs::copy_options::overwrite_existing);
    return folder / file.filename();
}

class DurabilityTest : public ::testing::Test {
protected:
    PrivateBus bus;
    Installation inst;

    // Pokes batch (t, g) and waits until the poll has acknowledged it.
    void Batch(Program& program, int t, int g)
    {
        ASSERT_EQ(program.Poke("sss", Params).type(), QDBusMessage::ReplyMessage);
        ASSERT_EQ(program.Poke("ddd", BatchText(t, g)).type(), QDBusMessage::ReplyMessage);
        ASSERT_EQ(program.Poke("shua", "1").type(), QDBusMessage::ReplyMessage);
        ASSERT_TRUE(WaitFor([&] { return program.Item("shua") == "0"; }, 5s));
    }
};

int Trials()
{
    const char* n = std::getenv("DRIFTSORT_KILL_TRIALS");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 20;
}

}  // namespace

// Batch after batch of a run, the program is killed the moment it says "0";
// after each restart every batch acknowledged so far is in DData.mdb.
TEST_F(DurabilityTest, KilledAtEachAcknowledgeLosesNoAcknowledgedReading)
{
    const int trials = Trials();
    const fs::path db = inst.File("DData.mdb");
    std::vector<std::pair<int, int>> acknowledged;
    int lost = 0;
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        Program program(inst, bus);
        ASSERT_TRUE(StartedUp(program)) << program.Output().toStdString();
        // The restart has rolled back whatever the kill cut short.
        lost = Missing(db, acknowledged);
        ASSERT_EQ(lost, 0);

        KillAtAcknowledge killer;
        killer.pid = program.Process().processId();
        ASSERT_TRUE(program.Client().connect(program.BusName(), "/dde", "dde.Server", "Advise", &killer,
                                             SLOT(Advise(QString, QString, QString))));
        ASSERT_EQ(program
                      .Call(program.BusName(), "/dde", "dde.Server", "StartAdvise",
                            {QString("ff"), QString("shua"), QString("CF_TEXT")})
                      .type(),
                  QDBusMessage::ReplyMessage);
        const int t = (trial / 48) % 3, g = trial % 48 + 1;
        ASSERT_EQ(program.Poke("sss", Params).type(), QDBusMessage::ReplyMessage);
        ASSERT_EQ(program.Poke("ddd", BatchText(t, g)).type(), QDBusMessage::ReplyMessage);
        killer.armed = true;
        ASSERT_EQ(program.Poke("shua", "1").type(), QDBusMessage::ReplyMessage);
        ASSERT_TRUE(WaitFor([&] { return killer.killed; }, 5s));
        ASSERT_TRUE(program.WaitForExit(5s));
        EXPECT_EQ(program.Process().exitStatus(), QProcess::CrashExit);
        acknowledged.push_back({t, g});
        program.Client().disconnect(program.BusName(), "/dde", "dde.Server", "Advise", &killer,
                                    SLOT(Advise(QString, QString, QString)));
    }
    Program program(inst, bus);
    ASSERT_TRUE(StartedUp(program));
    lost = Missing(db, acknowledged);
    std::printf("kill -9 at the acknowledge: %d trials, %zu batches acknowledged, %d readings lost\n", trials,
                acknowledged.size(), lost);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(IntegrityCheck(db), "ok");
    program.Poke("shua", "8");
    EXPECT_TRUE(program.WaitForExit(10s));
}

// A copy of DData.mdb by itself, taken between batches or after SIGTERM,
// holds every reading stored; nothing with content lies beside it.
TEST_F(DurabilityTest, TheFileAloneHoldsEveryStoredReading)
{
    const fs::path db = inst.File("DData.mdb");
    Program program(inst, bus);
    ASSERT_TRUE(StartedUp(program));
    std::vector<std::pair<int, int>> stored;
    for (int g = 1; g <= 10; ++g) {
        Batch(program, g % 3, g);
        stored.push_back({g % 3, g});
        for (const char* beside : {"-wal", "-journal"}) {
            std::error_code ec;
            const auto size = fs::file_size(db.string() + beside, ec);
            EXPECT_TRUE(ec || size == 0) << beside << " holds " << size << " bytes";
        }
        if (g % 5 == 0) {
            SCOPED_TRACE("between batches, after batch " + std::to_string(g));
            EXPECT_EQ(Missing(CopyAlone(db, inst.Folder() / ("copy" + std::to_string(g))), stored), 0);
        }
    }
    ASSERT_EQ(::kill(pid_t(program.Process().processId()), SIGTERM), 0);
    ASSERT_TRUE(program.WaitForExit(10s));
    EXPECT_EQ(program.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_NE(inst.Log().find("[exit] ended"), std::string::npos) << inst.Log();
    EXPECT_FALSE(fs::exists(db.string() + "-wal"));
    const fs::path copy = CopyAlone(db, inst.Folder() / "after-sigterm");
    EXPECT_EQ(Missing(copy, stored), 0);
    EXPECT_EQ(IntegrityCheck(copy), "ok");
}

// SIGINT and SIGHUP end it as cleanly as SIGTERM: the exit path runs.
TEST_F(DurabilityTest, InterruptAndHangUpEndTheProgramCleanly)
{
    for (int sig : {SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        Installation own;
        Program program(own, bus);
        ASSERT_TRUE(StartedUp(program));
        Batch(program, 0, 1);
        ASSERT_EQ(::kill(pid_t(program.Process().processId()), sig), 0);
        ASSERT_TRUE(program.WaitForExit(10s));
        EXPECT_EQ(program.Process().exitStatus(), QProcess::NormalExit);
        EXPECT_NE(own.Log().find("[exit] ended"), std::string::npos) << own.Log();
        EXPECT_EQ(Missing(CopyAlone(own.File("DData.mdb"), own.Folder() / "copy"), {{0, 1}}), 0);
    }
}

// The working file damaged or replaced while the program runs: the next
// batch says so, writes nothing into it, and once the blank is copied back
// by hand the batch after stores again.
TEST_F(DurabilityTest, ADamagedOrReplacedFileIsNoticedAtTheNextBatch)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& db, const fs::path& folder)> damage;
        const char* logged;
    };
    const Case cases[] = {
        {"overwritten with garbage in place",
         [](const fs::path& db, const fs::path&) {
             const auto size = fs::file_size(db);
             std::ofstream out(db, std::ios::binary | std::ios::in | std::ios::out);
             out << std::string(size, '\x5a');
         },
         "its content has been overwritten"},
        {"truncated", [](const fs::path& db, const fs::path&) { fs::resize_file(db, fs::file_size(db) / 2); },
         "cut short"},
        {"replaced by another database",
         [](const fs::path& db, const fs::path& folder) {
             const auto other = folder / "other.mdb";
             MakeBlankDatabase(other, "another-key", 768);
             fs::rename(other, db);
         },
         "another file has been put in its place"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Installation own;
        const fs::path db = own.File("DData.mdb");
        Program program(own, bus);
        ASSERT_TRUE(StartedUp(program));
        Batch(program, 0, 1);
        c.damage(db, own.Folder());
        const std::string damaged = Bytes(db);
        Batch(program, 0, 2);
        EXPECT_EQ(Bytes(db), damaged) << "the batch wrote into the wrong file";
        const std::string log = own.Log();
        EXPECT_NE(log.find("[command 1]"), std::string::npos) << log;
        EXPECT_NE(log.find(db.string() + " is no longer the database that was opened"), std::string::npos) << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        // A second batch is refused too, and says so again.
        Batch(program, 0, 3);
        EXPECT_EQ(Bytes(db), damaged);

        // The operator copies the blank over it, as they always did.
        fs::copy_file(own.File("DDatak.mdb"), db, fs::copy_options::overwrite_existing);
        Batch(program, 1, 4);
        EXPECT_EQ(Missing(db, {{1, 4}}), 0) << own.Log();
        EXPECT_FALSE(ReadStored(db).at(1)[0].has_value());  // the blank's content, not the old rows
        EXPECT_NE(own.Log().find("it is a valid database and is used from now on"), std::string::npos) << own.Log();
        EXPECT_TRUE(program.Running());
        program.Poke("shua", "8");
        EXPECT_TRUE(program.WaitForExit(10s));
        EXPECT_EQ(IntegrityCheck(db), "ok");
    }
}

// A reset that cannot replace the working file keeps it and its readings; once
// the file can be written again, batches are stored in it as before.
TEST_F(DurabilityTest, AfterAResetTheFileRefusedLaterBatchesAreStoredOnceItIsWritable)
{
    const fs::path db = inst.File("DData.mdb");
    Program program(inst, bus);
    ASSERT_TRUE(StartedUp(program));
    Batch(program, 0, 1);
    if (!SetImmutable(db, true)) GTEST_SKIP() << "this file system or this process cannot make a file immutable";
    // Cleared again before the installation's folder goes.
    struct Mutable {
        fs::path file;
        ~Mutable() { SetImmutable(file, false); }
    } mutableAgain{db};

    ASSERT_EQ(program.Poke("shua", "2").type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(WaitFor([&] { return program.Item("shua") == "0"; }, 5s));
    // The poll takes the next code only once the reset is over.
    ASSERT_EQ(program.Poke("shua", "4").type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(WaitFor([&] { return program.Item("shua") == "0"; }, 5s));
    const std::string log = inst.Log();
    EXPECT_NE(log.find("copying the blank database failed; the old readings are kept: cannot replace " + db.string()),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("the reset failed: "), std::string::npos) << log;
    std::error_code ec;
    for (fs::directory_iterator it(inst.File("runs"), ec), end; !ec && it != end; it.increment(ec))
        ADD_FAILURE() << "the run of the failed reset stays: " << it->path();
    EXPECT_EQ(Missing(db, {{0, 1}}), 0);

    ASSERT_TRUE(SetImmutable(db, false));
    const std::size_t before = inst.Log().size();
    Batch(program, 1, 2);
    EXPECT_EQ(Missing(db, {{0, 1}, {1, 2}}), 0) << inst.Log().substr(before);
    EXPECT_EQ(inst.Log().find("error [", before), std::string::npos) << inst.Log().substr(before);
    program.Poke("shua", "8");
    EXPECT_TRUE(program.WaitForExit(10s));
}

// The readings and the log are the operator's: every file the programs make
// is for its owner only.
TEST_F(DurabilityTest, TheFilesMadeAreForTheirOwnerOnly)
{
    auto mode = [](const fs::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    // The database maker, into a fresh folder.
    const fs::path fresh = inst.Folder() / "fresh";
    fs::create_directories(fresh);
    fs::copy_file(inst.File("installation.ini"), fresh / "installation.ini");
    QProcess makedb;
    makedb.start(QString::fromStdString(inst.File("driftsort-makedb").string()),
                 {QString::fromStdString(fresh.string())});
    ASSERT_TRUE(makedb.waitForFinished(30000));
    ASSERT_EQ(makedb.exitCode(), 0) << makedb.readAllStandardError().toStdString();
    EXPECT_EQ(mode(fresh / "DData.mdb"), 0600);
    EXPECT_EQ(mode(fresh / "DDatak.mdb"), 0600);

    // The program: its log, and the working file that a reset makes.
    Program program(inst, bus);
    ASSERT_TRUE(StartedUp(program));
    Batch(program, 0, 1);
    program.Poke("shua", "2");
    ASSERT_TRUE(WaitFor([&] { return program.Item("shua") == "0"; }, 5s));
    Pump(300ms);
    EXPECT_EQ(mode(inst.File("driftsort.log")), 0600);
    EXPECT_EQ(mode(inst.File("DData.mdb")), 0600);
    for (const char* beside : {"-journal", "-wal"})
        EXPECT_TRUE(mode(inst.File(std::string("DData.mdb") + beside)) == -1 ||
                    mode(inst.File(std::string("DData.mdb") + beside)) == 0600)
            << beside;
    program.Poke("shua", "8");
    EXPECT_TRUE(program.WaitForExit(10s));
}

#include "DurabilityTest.moc"
