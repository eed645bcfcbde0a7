// The Debian package, unpacked into a root of its own (DRIFTSORT_PACKAGE_ROOT):
// its program finds the package's files at ../../share/driftsort, makes the
// user's data folder from them at the first start, stores a host run there,
// and a later start works on that folder; the tools on the PATH find it too.
#include <gtest/gtest.h>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "BusProgram.h"
#include "FileText.h"
#include "TempFolder.h"

using namespace driftsort::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class PackageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* rootVariable = std::getenv("DRIFTSORT_PACKAGE_ROOT");
        ASSERT_TRUE(rootVariable && *rootVariable)
            << "DRIFTSORT_PACKAGE_ROOT names no unpacked package; run the tests through ./x test";
        root = rootVariable;
        ASSERT_TRUE(fs::exists(root / "usr/lib/driftsort/DriftSort")) << root;
        data = work / "xdg" / "driftsort";
        env = bus.Environment();
        env.insert("XDG_DATA_HOME", QString::fromStdString((work / "xdg").string()));
        env.insert("HOME", QString::fromStdString((work / "home").string()));
        if (env.value("QT_QPA_PLATFORM").isEmpty()) env.insert("QT_QPA_PLATFORM", "offscreen");
        fs::create_directories(work / "home");
    }
    void TearDown() override
    {
        if (!client.isConnected()) return;
        if (Serving()) EndProgram();
    }

    bool Serving()
    {
        const auto r = client.interface()->isServiceRegistered("dde.DriftSort");
        return r.isValid() && r.value();
    }
    // A tool of the package's PATH, from the test's folder, to its end.
    QProcess& Tool(QProcess& p, const std::string& name, const QStringList& args)
    {
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QString::fromStdString(work.string()));
        p.start(QString::fromStdString((root / "usr/bin" / name).string()), args);
        WaitFor([&] { return p.state() == QProcess::NotRunning; }, 240s);
        return p;
    }
    bool WindowVisible()
    {
        auto msg = QDBusMessage::createMethodCall("window.TForm1", "/TForm1", "org.freedesktop.DBus.Properties", "Get");
        msg << QString("win.Window") << QString("Visible");
        const auto reply = client.call(msg, QDBus::Block, 5000);
        return reply.type() == QDBusMessage::ReplyMessage &&
               reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
    }
    // As the program is ended from outside: WM_COPYDATA with "1" to its window.
    void EndProgram()
    {
        auto msg = QDBusMessage::createMethodCall("window.TForm1", "/TForm1", "win.Window", "CopyData");
        msg << QVariant::fromValue(qulonglong(0)) << QVariant::fromValue(QByteArray("1"));
        client.call(msg, QDBus::Block, 5000);
        EXPECT_TRUE(WaitFor([&] { return !Serving(); }, 15s)) << "DriftSort did not end";
    }
    std::string Log() const { return FileText(data / "driftsort.log"); }

    PrivateBus bus;
    QDBusConnection client = bus.Connect("package-test");
    TempFolder temp;
    fs::path work = temp.Path(), root, data;
    QProcessEnvironment env;
};

}  // namespace

TEST_F(PackageTest, TheFirstStartMakesTheDataFolderAndALaterStartWorksOnIt)
{
    const fs::path share = root / "usr/share/driftsort";
    // The menu entry's start: the program is not running, so it is started and its window shown.
    QProcess show;
    Tool(show, "driftsort-show", {});
    ASSERT_EQ(show.exitCode(), 0) << show.readAllStandardError().toStdString();
    ASSERT_TRUE(Serving());
    EXPECT_TRUE(WindowVisible());

    ASSERT_TRUE(fs::is_directory(data));
    EXPECT_EQ(fs::status(data).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    for (const char* name : {"installation.ini", "abc.ini", "NewTest_N.SPJ", "DReport.xls", "DDatak.mdb"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FileText(data / name), FileText(share / name));
    }
    EXPECT_EQ(FileText(data / "DData.mdb"), FileText(share / "DDatak.mdb"));
    // Drive e: is a folder of the data folder, and the start-up sequence made the report folder in it.
    EXPECT_TRUE(fs::is_directory(data / "E" / "试验报告_ISO124P")) << Log();
    EXPECT_NE(Log().find("made " + data.string()), std::string::npos) << Log();
    EndProgram();
    const auto madeLines = [this] {
        const std::string log = Log();
        std::size_t n = 0;
        for (auto at = log.find("[data folder] made"); at != std::string::npos;
             at = log.find("[data folder] made", at + 1))
            ++n;
        return n;
    };
    const std::size_t madeAtFirstStart = madeLines();

    // The station's host, as its administrator names it in the user's settings.
    const fs::path host = work / "host";
    fs::create_directories(host / "plugins" / "脚本插件");
    std::ofstream(host / "plugins" / "脚本插件" / "KeyFunc.SCP").close();
    std::string settings = FileText(data / "installation.ini");
    const auto hostLine = settings.find("HostFolder=");
    ASSERT_NE(hostLine, std::string::npos);
    settings.replace(hostLine, settings.find('\n', hostLine) - hostLine, "HostFolder=" + host.string());
    std::ofstream(data / "installation.ini", std::ios::trunc) << settings;

    // The autostart entry's start: the program itself, hidden. A printer the
    // server lacks: the fail list at the run's end is kept as a copy only.
    env.insert("PRINTER", "driftsort-no-such-printer");
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(QString::fromStdString(work.string()));
    program.start(QString::fromStdString((root / "usr/lib/driftsort/DriftSort").string()), QStringList{});
    ASSERT_TRUE(WaitFor([&] { return Serving() || program.state() == QProcess::NotRunning; }, 15s));
    ASSERT_TRUE(Serving()) << program.readAllStandardError().toStdString();
    EXPECT_FALSE(WindowVisible());

    QProcess sim;
    const fs::path sent = work / "sent.csv";
    Tool(sim, "driftsort-hostsim",
         {"--quiet", "--components", "32", "--print", "--readings", QString::fromStdString(sent.string())});
    ASSERT_EQ(sim.exitCode(), 0) << sim.readAllStandardError().toStdString();
    // The list's module, from the package's own folder of modules.
    const std::string printModule = (root / "usr/lib/driftsort/modules/driftsort-print.so").string();
    EXPECT_TRUE(WaitFor([&] { return Log().find("there is no default printer") != std::string::npos; }, 30s)) << Log();
    EXPECT_NE(Log().find("[modules] loaded " + printModule), std::string::npos) << Log();
    EXPECT_EQ(FileText(data / "installation.ini"), settings);
    EXPECT_EQ(fs::file_size(data / "DDatak.mdb"), fs::file_size(share / "DDatak.mdb"));
    EXPECT_NE(FileText(data / "DData.mdb"), FileText(share / "DDatak.mdb"));
    EXPECT_NE(Log().find("[start-up] running as"), Log().rfind("[start-up] running as")) << "not two starts: " << Log();
    EXPECT_EQ(madeLines(), madeAtFirstStart) << "the second start made files again: " << Log();

    // The menu entry while it runs: the running program's window comes forward.
    QProcess showAgain;
    Tool(showAgain, "driftsort-show", {});
    EXPECT_EQ(showAgain.exitCode(), 0) << showAgain.readAllStandardError().toStdString();
    EXPECT_TRUE(WindowVisible());
    EndProgram();
    EXPECT_TRUE(WaitFor([&] { return program.state() == QProcess::NotRunning; }, 10s));

    // The tool on the PATH, from another folder and with no folder named, reads the user's data folder.
    QProcess results;
    Tool(results, "driftsort-results", {});
    ASSERT_EQ(results.exitCode(), 0) << results.readAllStandardError().toStdString();
    QStringList rows = QString::fromUtf8(results.readAllStandardOutput()).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 769);
    EXPECT_EQ(rows.takeFirst(), "h,a,b,c,cz1,cz2,jy");
    std::ifstream readings(sent);
    std::string line;
    std::getline(readings, line);
    ASSERT_EQ(line, "h,a,b,c");
    int compared = 0;
    while (std::getline(readings, line)) {
        const QStringList sentFields = QString::fromStdString(line).split(',');
        const int h = sentFields[0].toInt();
        ASSERT_TRUE(h >= 1 && h <= rows.size()) << line;
        const QStringList stored = rows[h - 1].split(',');
        ASSERT_EQ(stored[0].toInt(), h);
        for (int column = 1; column <= 3; ++column)
            EXPECT_DOUBLE_EQ(stored[column].toDouble(), sentFields[column].toDouble()) << line;
        ++compared;
    }
    EXPECT_EQ(compared, 32);
}
