// The window's start-up preparation against real files and a real database.
#include "shell/StartupSequence.h"

#include <gtest/gtest.h>

#include "common/PathText.h"

#include <fstream>
#include <sstream>

#include "DatabaseFixture.h"
#include "channel/BatchIngestion.h"
#include "channel/CommandActions.h"
#include "channel/CommandPoller.h"
#include "channel/ConversationItems.h"
#include "common/InstallationSettings.h"
#include "common/Log.h"
#include "host/Host.h"
#include "host/HostPorts.h"
#include "store/DatabaseConnections.h"
#include "store/QueryTexts.h"
#include "store/ResultsDataset.h"
#include "ui/TForm1.h"
#include "ui/WindowPorts.h"

using namespace driftsort;
namespace fs = std::filesystem;

namespace {

// Records the column titles and widths the start-up sets, by column number, for the tests to
// compare. The remaining calls do nothing or give a fixed answer.
struct View final : ResultsView {
    std::map<int, std::string> titles;
    std::map<int, int> widths;
    void ShowWindow() override {}
    void HideWindow() override {}
    bool IsWindowVisible() const override { return false; }
    void SetForeground() override {}
    void SetColumnTitle(int c, const std::string& t) override { titles[c] = t; }
    void SetColumnWidth(int c, int w) override { widths[c] = w; }
    void PopupMenuAtCursor() override {}
    bool ConfirmDelete() override { return false; }
    std::string Caption() const override { return {}; }
    void SetCaption(const std::string&) override {}
};
struct Tray final : TrayIcon {
    // A count rather than a flag, so that adding the icon twice would show.
    int added = 0;
    void Add() override { ++added; }
    void Remove() override {}
};
struct App final : AppControl {
    void RequestTermination() override {}
};
// The host's programs and windows are outside the product.
struct Launcher final : ProcessLauncher {
    // Paths are recorded instead of started, which is why an empty file can serve as the host's
    // program.
    std::vector<fs::path> started;
    void Start(const fs::path& p) override { started.push_back(p); }
};
struct NoWindows final : WindowLocator {
    std::unique_ptr<RemoteWindow> FindWindowByClass(const std::string&) override { return nullptr; }
};
// The poller needs something to act on, but the tests only ask whether it is enabled, so the
// commands have no effect.
struct NoActions final : CommandActions {
    void IngestBatch() override {}
    void ResetDatabase() override {}
    void ReopenResults() override {}
    void ShowResults() override {}
    void HideResults() override {}
    void ExportDailyReport() override {}
    void PrintComponentList(const std::string&) override {}
    void ReleaseResults() override {}
    void NotifyHostShutdown() override {}
    void Wait(int) override {}
    void RequestTermination() override {}
};

std::string Read(const fs::path& p) { return test::FileText(p); }

// Members are initialised in the order written and destroyed in reverse. The connections need the
// database's password, the dataset needs the connections, and the form needs the dataset, view,
// tray, app and log, so reordering them would hand out objects not yet built.
class StartupSequenceTest : public ::testing::Test {
public:
    test::DatabaseFixture db;
    InstallationSettings settings;
    DatabaseConnections connections{db.Password()};
    ResultsDataset ds{connections};
    View view;
    Tray tray;
    App app;
    MemoryLog log;
    TForm1 form{ds, view, tray, app, log};
    Launcher launcher;
    NoWindows windows;
    ConversationItems items;
    NoActions actions;
    CommandPoller poller{items, actions, log};
    WorkingParameters params;
    ChannelLists lists;
    fs::path reportFolder;

    // Places every path inside the database's temporary folder, with the folder E in the role of
    // the drive. One test calls this again between its cases, which works because
    // create_directories accepts folders that already exist.
    void SetUp() override
    {
        settings.exeFolder = db.Folder();
        settings.driveE = db.Folder() / "E";
        settings.hostFolder = db.Folder() / "host";
        settings.dataPassword = db.Password();
        fs::create_directories(settings.driveE);
        fs::create_directories(settings.hostFolder / "bin");
        fs::create_directories(settings.hostFolder / "plugins" / PathFromUtf8("脚本插件"));
    }
    // The host and the context exist only during this call. What the tests look at afterwards is
    // kept in the fixture's members.
    void Start()
    {
        Host host(settings.hostFolder, launcher, windows, log);
        StartupContext c{settings, params, reportFolder, lists, form, view, ds, host, poller, log};
        FormCreate(c);
    }
    // Binary mode keeps the line ends as given on Windows too. The temporary stream closes at the
    // end of the statement, so the text is on disk before the next step reads it.
    void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
};

}  // namespace

TEST_F(StartupSequenceTest, AFullInstallationStartsEverything)
{
    // The keys a, b and c become the titles of columns 1 to 3, and e becomes the limit shown in
    // columns 4 and 5 and used in the query.
    Write(db.Folder() / "abc.ini", "[WORKING]\na=25\nb=-45\nc=85\nd=768\ne=11.2\n");
    // The comment, the neighbouring key, the second section and the CRLF line ends are there to
    // show that only the value of DefaultProject is rewritten.
    Write(settings.hostFolder / "PANMERE.INI",
          "; host settings\r\n[Working]\r\nDefaultProject=old.SPJ\r\nSpeed=3\r\n[Other]\r\nx=1\r\n");
    Write(settings.hostFolder / "bin" / "Nuvex.exe", "");
    Write(settings.hostFolder / "plugins" / PathFromUtf8("脚本插件") / "KeyFunc.SCP", "");
    Start();

    EXPECT_TRUE(fs::is_directory(settings.driveE / PathFromUtf8(ReportFolderName)));
    EXPECT_TRUE(fs::is_directory(settings.driveE / PathFromUtf8(PassRateFolderName)));
    EXPECT_EQ(reportFolder, settings.driveE / PathFromUtf8(ReportFolderName));
    EXPECT_EQ(tray.added, 1);
    EXPECT_EQ(Read(settings.hostFolder / "PANMERE.INI"),
              "; host settings\r\n[Working]\r\nDefaultProject=" + Utf8FromPath(db.Folder() / "NewTest_N.SPJ") +
                  "\r\nSpeed=3\r\n[Other]\r\nx=1\r\n");
    EXPECT_TRUE(ds.IsOpen());
    EXPECT_EQ(ds.QueryText(), BuildResultsSql(11.2));
    EXPECT_EQ(view.widths[4], 120);
    EXPECT_EQ(view.widths[5], 120);
    EXPECT_EQ(view.titles[1], "25℃(mv)");
    EXPECT_EQ(view.titles[2], "-45℃(mv)");
    EXPECT_EQ(view.titles[3], "85℃(mv)");
    EXPECT_EQ(view.titles[4], "低温差值(11.2mv)");
    EXPECT_EQ(view.titles[5], "高温差值(11.2mv)");
    ASSERT_EQ(launcher.started.size(), 1u);
    EXPECT_EQ(launcher.started[0], settings.hostFolder / "bin" / "Nuvex.exe");
    EXPECT_TRUE(poller.Enabled());
    EXPECT_TRUE(log.Entries().empty() || log.Entries().back().level != LogLevel::Error);
}

TEST_F(StartupSequenceTest, WithoutSettingsOrHostTheLimitIsZeroAndThePollIsOff)
{
    Start();
    EXPECT_EQ(view.titles[1], "0℃(mv)");
    EXPECT_EQ(view.titles[4], "低温差值(0mv)");
    EXPECT_EQ(view.titles[5], "高温差值(0mv)");
    EXPECT_EQ(ds.QueryText(), BuildResultsSql(0));
    EXPECT_TRUE(ds.IsOpen());
    // A host configuration that is missing must not be created by the start-up.
    EXPECT_FALSE(fs::exists(settings.hostFolder / "PANMERE.INI"));
    EXPECT_TRUE(launcher.started.empty());
    // The zero limit is not the cause: the test below has a case that also ends with limit 0 and
    // yet has the poller on. What differs here is that the host's program and script are absent.
    EXPECT_FALSE(poller.Enabled());
}

TEST_F(StartupSequenceTest, EachFailingStepIsLoggedAndTheRestStillRuns)
{
    struct Case {
        std::string name;
        // Runs after the installation has been rebuilt in full and just before the start, so each
        // case has one fault only.
        std::function<void(StartupSequenceTest&)> breakIt;
        const char* loggedUnit;
        double limit;  // DiffLimit afterwards
    };
    const Case cases[] = {
        {"drive e: is a file",
         [](StartupSequenceTest& t) {
             // With a plain file where the drive's folder was, no folder can be created below it.
             fs::remove_all(t.settings.driveE);
             t.Write(t.settings.driveE, "x");
         },
         "start-up step 1 (report folder)", 11.2},
        {"no drive e: configured", [](StartupSequenceTest& t) { t.settings.driveE.clear(); },
         "start-up step 3 (pass-rate folder)", 11.2},
#ifndef _WIN32
        // A file no user, root included, can write (Wine lets root write any file).
        {"host configuration is not writable",
         [](StartupSequenceTest& t) {
             // Any existing file must go first, because a link cannot be created over it.
             fs::remove(t.settings.hostFolder / "PANMERE.INI");
             fs::create_symlink("/proc/version", t.settings.hostFolder / "PANMERE.INI");
         },
         "start-up step 6 (host default project)", 11.2},
#endif
        {"e is not a number", [](StartupSequenceTest& t) { t.Write(t.db.Folder() / "abc.ini", "[WORKING]\ne=abc\n"); },
         "start-up step 7 (abc.ini)", 0},
        {"the database is missing", [](StartupSequenceTest& t) { fs::remove(t.db.Measurement()); },
         "start-up step 8 (results)", 11.2},
    };
    // One fixture serves every case, so whatever the previous case changed or broke is undone here
    // before the next fault is set.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartupSequenceTest& t = *this;
        // Entries from an earlier case could otherwise satisfy the check for this one. The object
        // is assigned to, not replaced, since the form and the poller were built with it.
        t.log = MemoryLog();
        t.ds.Close();
        t.view.titles.clear();
        t.launcher.started.clear();
        // Without this, the 11.2 read in an earlier case could remain where a failed read should
        // leave 0.
        t.params = {};
        // Windows replaces no file that a connection holds open.
        t.connections.CloseAll();
        db.Restore();
        // Spelled out from the database's folder because settings.driveE may have been cleared by
        // the previous case. E may also be a plain file by now, which remove_all deletes as well.
        fs::remove_all(db.Folder() / "E");
        SetUp();
        Write(db.Folder() / "abc.ini", "[WORKING]\ne=11.2\n");
        Write(settings.hostFolder / "bin" / "Nuvex.exe", "");
        Write(settings.hostFolder / "plugins" / PathFromUtf8("脚本插件") / "KeyFunc.SCP", "");
        c.breakIt(t);
        Start();
        // The empty text matches any message, so only the name of the failing step is fixed.
        EXPECT_TRUE(log.Contains(c.loggedUnit, "")) << c.loggedUnit;
        EXPECT_DOUBLE_EQ(params.DiffLimit, c.limit);
        // A missing database leaves the dataset closed, while the titles, the host and the poller
        // checked below are still set up.
        EXPECT_EQ(ds.IsOpen(), c.name != "the database is missing");
        EXPECT_EQ(view.titles[4], "低温差值(" + std::string(c.limit == 0 ? "0" : "11.2") + "mv)");
        EXPECT_EQ(launcher.started.size(), 1u);
        EXPECT_TRUE(poller.Enabled());
        // In the case with the link, this removes the link itself and not the file it points to.
        fs::remove(settings.hostFolder / "PANMERE.INI");
    }
}
