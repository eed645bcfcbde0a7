// What the installed program does to the host's folder at start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "BusProgram.h"
#include "FileText.h"
#include "StartedUp.h"

using namespace driftsort::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {
std::string Read(const fs::path& p) { return FileText(p); }
}  // namespace

TEST(HostTest, EveryStartSetsTheDefaultProjectAndStartsTheCoreProgram)
{
    PrivateBus bus;
    Installation inst;
    // A folder with blanks, as on the station: the path must not be split.
    const fs::path host = inst.Folder() / "Program Files" / "Ostervane";
    fs::create_directories(host / "bin");
    fs::create_directories(host / "plugins" / "脚本插件");
    // The old value sits between other keys and sections, so the comparison below shows that only
    // this value is replaced and every other line keeps its place.
    std::ofstream(host / "PANMERE.INI") << "[Paths]\nData=D:\\data\n[working]\ndefaultproject=C:\\old.SPJ\nRate=9\n";
    std::ofstream(host / "plugins" / "脚本插件" / "KeyFunc.SCP") << "";
    // A shell script stands in for the core program and adds one line per start to a file beside
    // itself. The quotes around $0 are needed because the path holds a blank.
    std::ofstream(host / "bin" / "Nuvex.exe") << "#!/bin/sh\necho started >> \"$(dirname \"$0\")/starts\"\n";
    fs::permissions(host / "bin" / "Nuvex.exe", fs::perms::owner_all);
    inst.SetFolders(inst.DriveE(), host);

    // The second start finds the value already set and must leave the same text, not add a second
    // entry.
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        Program program(inst, bus);
        ASSERT_TRUE(StartedUp(program)) << program.Output().toStdString();
        EXPECT_EQ(Read(host / "PANMERE.INI"), "[Paths]\nData=D:\\data\n[working]\ndefaultproject=" +
                                                  (inst.Folder() / "NewTest_N.SPJ").string() + "\nRate=9\n");
        // One line per start so far: in the second round the file must read "started" twice, so a
        // missing and a doubled start both fail.
        std::string expected;
        for (int i = 0; i < start; ++i)
            expected += "started\n";
        // The script is a process of its own and may write later than StartedUp returns, hence the
        // wait.
        EXPECT_TRUE(WaitFor([&] { return Read(host / "bin" / "starts") == expected; }, 5s))
            << Read(host / "bin" / "starts");
        program.Poke("shua", "8");
        // The program must be gone before the next round starts another on the same bus.
        ASSERT_TRUE(program.WaitForExit(10s));
    }
}

// The core program connects to the channel as soon as it runs.
TEST(HostTest, TheCoreProgramFindsTheChannelAndTheWindowsServed)
{
    PrivateBus bus;
    Installation inst;
    const fs::path host = inst.HostFolder();
    fs::create_directories(host / "bin");
    // Asks the bus, first thing, who owns each name.
    std::ofstream(host / "bin" / "Nuvex.exe")
        << "#!/bin/sh\n"
           "for name in dde.DriftSort window.TForm1 window.TApplication; do\n"
           "  owned=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus "
           "/org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:$name)\n"
           "  echo \"$name ${owned##* }\"\n"
           "done > \"$(dirname \"$0\")/seen.tmp\"\n"
           "mv \"$(dirname \"$0\")/seen.tmp\" \"$(dirname \"$0\")/seen\"\n";
    // The script keeps the last word of each reply, "true" or "false". It writes to seen.tmp and
    // renames that at the end, so seen is complete as soon as it exists.
    fs::permissions(host / "bin" / "Nuvex.exe", fs::perms::owner_all);

    Program program(inst, bus);
    ASSERT_TRUE(program.Start()) << program.Output().toStdString();
    ASSERT_TRUE(WaitFor([&] { return fs::exists(host / "bin" / "seen"); }, 10s)) << inst.Log();
    std::istringstream seen(Read(host / "bin" / "seen"));
    std::vector<std::pair<std::string, std::string>> owned;
    // Reads pairs separated by white space and stops at the first incomplete one.
    for (std::string name, answer; seen >> name >> answer;)
        owned.emplace_back(name, answer);
    EXPECT_EQ(owned, (std::vector<std::pair<std::string, std::string>>{
                         {"dde.DriftSort", "true"}, {"window.TForm1", "true"}, {"window.TApplication", "true"}}))
        << Read(host / "bin" / "seen");
    // However fast the host is: the names are taken before the sequence that starts it.
    const std::string log = inst.Log();
    const auto sequence = log.find("the start-up sequence runs");
    ASSERT_NE(sequence, std::string::npos) << log;
    for (const char* name : {"serving dde.DriftSort", "serving window.TForm1", "serving window.TApplication"}) {
        SCOPED_TRACE(name);
        // find gives npos, the largest value, for a line that is not in the log, so a name never
        // served fails here as well. That is why the sequence line itself is checked against npos
        // first.
        EXPECT_LT(log.find(name), sequence) << log;
    }
    program.Poke("shua", "8");
    EXPECT_TRUE(program.WaitForExit(10s));
}

// Others may read the settings: the program says so in its log, and never
// writes the password there.
TEST(HostTest, SettingsReadableByOthersAreNamedInTheLog)
{
    PrivateBus bus;
    Installation inst;
    // Set before the program starts, as the test is about what it finds at start-up.
    fs::permissions(inst.File("installation.ini"),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    Program program(inst, bus);
    ASSERT_TRUE(StartedUp(program));
    EXPECT_NE(inst.Log().find("readable by others"), std::string::npos) << inst.Log();
    // Searches for the installation's real password, in the same log that holds the warning.
    EXPECT_EQ(inst.Log().find(inst.Password()), std::string::npos);
}
