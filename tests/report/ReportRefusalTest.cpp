// Templates a report must not fill or cannot save, the permissions of what it
// writes, and what an office killed at work leaves behind.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/util/XCloseable.hpp>

#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

#include "ImmutableFile.h"
#include "ReportFixture.h"
#include "reports/uno/OfficeSession.h"
#include "reports/uno/UnoProperties.h"
#include "reports/uno/UnoText.h"

using namespace driftsort;
using namespace driftsort::test;
using namespace css;
using css::uno::Any;
using css::uno::Reference;

namespace {

using ReportRefusalTest = ReportFixture;

// The condition is tried before the clock, so one that already holds succeeds without a sleep,
// even with a limit of zero. The wait can overrun the limit by one pause and the time the
// condition itself takes.
bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

fs::perms Mode(const fs::path& file) { return fs::status(file).permissions() & fs::perms::mask; }

bool Writable(const fs::path& file)
{
    // Tries a real open, since the mode bits tell nothing about the immutable flag or about root's
    // rights. Without O_CREAT and O_TRUNC the try neither makes a file nor changes one.
    const int fd = open(file.c_str(), O_WRONLY | O_APPEND);
    if (fd >= 0) close(fd);
    return fd >= 0;
}

// A listening socket's file, as an office leaves it.
void MakeSocket(const fs::path& file)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    // Leaves only this helper when it fails; the calling test goes on.
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the last byte is left alone, so the path stays terminated; a
    // path too long for the field would be cut.
    std::strncpy(address.sun_path, file.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    // The file made by bind stays after the close; it goes only when someone removes it.
    close(fd);
}

std::vector<fs::path> SocketsOf(pid_t pid)
{
    // The dash after the process number keeps 123 from matching the pipes of 1234.
    const std::string prefix = "OSL_PIPE_" + std::to_string(geteuid()) + "_driftsort-" + std::to_string(pid) + "-";
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it("/tmp", ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with(prefix)) found.push_back(it->path());
    return found;
}

TEST_F(ReportRefusalTest, WhatTheOfficeDoesNotReadAsTheReportWorkbookIsRefusedBeforeAnythingIsWritten)
{
    const std::string good = FileText(FixtureTemplate());
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(5);
    std::string noise(60000, '\0');
    for (char& c : noise)
        c = char(random());
    // The template without its report sheet, as the office stores it.
    const fs::path twoSheets = folder / "two-sheets.xls";
    fs::copy_file(FixtureTemplate(), twoSheets);
    {
        // This session uses the same profile as the fixture's office, so it is ended inside this
        // block, before the first report is made.
        OfficeSession session({RealOffice(), SharedProfile()}, std::chrono::steady_clock::now() + deadline);
        Reference<frame::XComponentLoader> loader(session.Desktop(), uno::UNO_QUERY_THROW);
        Reference<lang::XComponent> doc =
            loader->loadComponentFromURL(FileUrl(twoSheets), "_blank", 0, Properties({Property("Hidden", Any(true))}));
        Reference<sheet::XSpreadsheetDocument>(doc, uno::UNO_QUERY_THROW)
            ->getSheets()
            ->removeByName(Ou(ReportSheetName));
        // The target is the file the document was loaded from, hence Overwrite; the filter name
        // keeps the result in the Excel format its extension stands for.
        Reference<frame::XStorable>(doc, uno::UNO_QUERY_THROW)
            ->storeToURL(FileUrl(twoSheets), Properties({Property("FilterName", Any(OUString("MS Excel 97"))),
                                                         Property("Overwrite", Any(true))}));
        // With true, whoever objects to the closing takes over the duty to close the document
        // later.
        Reference<util::XCloseable>(doc, uno::UNO_QUERY_THROW)->close(true);
        session.Terminate();
    }
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // The first four must fail as unreadable, CSV included, though spreadsheet programs can
    // usually import such text. The last is a sound workbook and is refused only for the sheet it
    // lacks.
    const Case cases[] = {
        {"truncated", good.substr(0, good.size() / 3), "does not read"},
        {"random bytes", noise, "does not read"},
        {"empty", "", "does not read"},
        {"CSV text", "h,a,b,c\r\n1,100,110,95\r\n2,100,111.24,100\r\n", "does not read"},
        {"no report sheet", FileText(twoSheets), "its first sheet is \"合格率\""},
    };
    Seed();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(Template(), c.bytes);
        // A fresh log for each case, or the lines of an earlier refusal would satisfy the checks
        // below.
        log = MemoryLog();
        EXPECT_EQ(Report().outcome, ReportOutcome::BadTemplate);
        EXPECT_TRUE(log.Contains("report", "the template " + Template().string() + " is refused"));
        EXPECT_TRUE(log.Contains("report", c.reason));
        EXPECT_TRUE(log.Contains("report", "nothing written"));
        EXPECT_FALSE(fs::exists(Expected()));
        EXPECT_TRUE(SameBytes(FileText(Template()), c.bytes));
        EXPECT_FALSE(fs::exists(exe / (".~lock." + std::string(ReportTemplate) + "#")));
    }
    // The sound template still makes its report.
    WriteText(Template(), good);
    EXPECT_EQ(Report().outcome, ReportOutcome::Copied);
}

TEST_F(ReportRefusalTest, ATemplateTheOfficeCannotSaveGivesNoCopy)
{
    Seed();
    const std::string before = FileText(Template());
    // Setting the flag needs a privilege and a file system that knows it; where it fails, the file
    // is made read-only by its mode instead.
    const bool immutable = SetImmutable(Template(), true);
    struct Undo {
        fs::path file;
        bool immutable;
        ~Undo()
        {
            // The flag has to go first: the mode of an immutable file cannot be changed, and the
            // exception would end the program, as it would leave a destructor. This runs on a skip
            // or a failed check too, before the fixture's folder is destroyed.
            if (immutable) SetImmutable(file, false);
            fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        }
    } undo{Template(), immutable};
    if (!immutable) fs::permissions(Template(), fs::perms::owner_read);
    // Root passes over the mode bits, so without the flag the template would still be writable and
    // the test would prove nothing.
    if (Writable(Template())) GTEST_SKIP() << "this process may write any file and cannot set the immutable flag";

    // Failed and not BadTemplate: the template reads well, and the trouble comes only at the save.
    EXPECT_EQ(Report().outcome, ReportOutcome::Failed);
    EXPECT_FALSE(fs::exists(Expected()));
    EXPECT_TRUE(SameBytes(FileText(Template()), before));
    // The template's name and the office's own words.
    EXPECT_TRUE(log.Contains("report", "report from " + Template().string() + ": "));
    EXPECT_TRUE(log.Contains("report", "the office cannot save " + Template().string()));
    EXPECT_TRUE(log.Contains("report", "it opened the file read-only, and saving it fails: "));
    EXPECT_TRUE(log.Contains("report", "no copy made"));
    EXPECT_FALSE(log.Contains("report", "written"));
}

TEST_F(ReportRefusalTest, TheTemplateStaysItsOwnersAndTheCopyIsMadeLikeAnyFileOfItsFolder)
{
    Seed();
    fs::permissions(Template(),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    // New files start from 666 less the mask: 027 gives the copy 640, and 002 further down gives
    // 664. The template starts at 644 and must end at 600 under both.
    const mode_t saved = umask(027);
    // The mask belongs to the whole process, so it is put back even when an ASSERT leaves the test
    // early.
    struct Restore {
        mode_t mask;
        ~Restore() { umask(mask); }
    } restore{saved};
    ASSERT_EQ(Report().outcome, ReportOutcome::Copied);
    EXPECT_EQ(Mode(Template()), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Mode(Expected()), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    umask(002);
    // The clock stands still, so this report has the same path as the first; the copy must take
    // the new mask's mode and not keep the old file's.
    ASSERT_EQ(Report().outcome, ReportOutcome::Copied);
    EXPECT_EQ(Mode(Template()), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Mode(Expected()), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                    fs::perms::group_write | fs::perms::others_read);
}

TEST_F(ReportRefusalTest, WhatAKilledOfficeLeftIsRemovedAtTheNextReportAndNothingElse)
{
    const fs::path ready = folder / "ready";
    const pid_t helper = fork();
    ASSERT_GE(helper, 0);
    if (helper == 0) {
        // The exec keeps the process number, so the number in the ready file and in the pipe's
        // name can be compared with what fork returned.
        execl(DRIFTSORT_KILL_HELPER, DRIFTSORT_KILL_HELPER, "--session", RealOffice().c_str(), SharedProfile().c_str(),
              ready.c_str(), static_cast<char*>(nullptr));
        // Reached only if the exec fails; _exit keeps the child from running the test program's
        // own exit work.
        _exit(127);
    }
    const bool started = WaitFor([&] { return ReadPid(ready) == helper; }, std::chrono::seconds(60));
    // Killed and reaped before the ASSERT, so a helper that never got ready is not left behind.
    // SIGKILL cannot be caught, which gives the helper no chance to tidy up.
    kill(helper, SIGKILL);
    waitpid(helper, nullptr, 0);
    ASSERT_TRUE(started) << "the helper's office did not start";
    ASSERT_TRUE(WaitFor([&] { return ProcessesNaming(SharedProfile()).empty(); }, std::chrono::seconds(10)))
        << "the office outlived the program that started it";
    const auto stale = SocketsOf(helper);
    ASSERT_EQ(stale.size(), 1u) << "the killed office's pipe";

    // What an office killed in the middle of a save leaves beside the template.
    const fs::path partial = exe / "lu26741zkbgj.tmp";
    WriteText(partial, "half a workbook");
    // Alike, but not this program's to remove.
    const fs::path elsewhere = folder / "lu26741zkbgk.tmp";
    const fs::path otherName = exe / "lu26741.tmp.kept";
    const fs::path folderOfThatName = exe / "lu26742abcd.tmp";
    WriteText(elsewhere, "x");
    WriteText(otherName, "x");
    fs::create_directory(folderOfThatName);
    // Carries this process's own number, so its owner is alive; the random tail avoids a name
    // already in /tmp, on which bind would fail.
    const fs::path livePipe = "/tmp/OSL_PIPE_" + std::to_string(geteuid()) + "_driftsort-" + std::to_string(getpid()) +
                              "-0-" + std::to_string(std::random_device{}());
    MakeSocket(livePipe);
    // The pipe lies outside the test's folder and needs its own removal; the error code keeps the
    // destructor from throwing.
    struct Remove {
        fs::path file;
        ~Remove()
        {
            std::error_code ec;
            fs::remove(file, ec);
        }
    } removeLivePipe{livePipe};
    fs::path othersFile;
    // Only root can give a file away. For other users the path stays empty and the check at the
    // end is passed over.
    if (geteuid() == 0) {
        if (const passwd* nobody = getpwnam("nobody")) {
            othersFile = exe / "lu26743abcd.tmp";
            WriteText(othersFile, "x");
            ASSERT_EQ(chown(othersFile.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        }
    }

    Seed();
    // One report has to do the whole clean-up: the dead helper's pipe and the partial file go, and
    // the look-alikes stay.
    ASSERT_EQ(Report().outcome, ReportOutcome::Copied);
    EXPECT_FALSE(fs::exists(stale.front()));
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_TRUE(fs::exists(elsewhere));
    EXPECT_TRUE(fs::exists(otherName));
    EXPECT_TRUE(fs::is_directory(folderOfThatName));
    EXPECT_TRUE(fs::exists(livePipe));  // this process lives: its pipe may be in use
    if (!othersFile.empty()) {
        EXPECT_TRUE(fs::exists(othersFile));
    }
    // The office's own scratch files go to a folder of its profile, not to /tmp.
    EXPECT_TRUE(fs::is_directory(SharedProfile() / "tmp"));
    EXPECT_FALSE(fs::exists(exe / (".~lock." + std::string(ReportTemplate) + "#")));
}

}  // namespace
