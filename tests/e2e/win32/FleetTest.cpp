// The Windows program with a [fleet] section sends the run code "2" keeps
// to the tests' server, over TCP (Wine has no Unix sockets), and the
// Windows fleet tool reads it back as the results tool reads the archive.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "PgTestServer.h"
#include "SameLines.h"
#include "WinProgram.h"
#include "common/PathText.h"

using namespace driftsort::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Follows one simulated run to both the archive and the server, then compares the two. The fleet
// settings go into installation.ini before the program starts, the simulator supplies 48
// components, and code 2 keeps the run as an .mdb file in runs/. What the fleet tool exports from
// the server must then match what the results tool prints from that file under the same limit.
TEST(FleetTest, TheWindowsProgramSendsTheRunCodeTwoKeepsToTheFleetServer)
{
    const PgServer server = SharedPgServer();
    PgDatabase db(server);
    Installation inst;
    {
        // Appending keeps the settings already there, and the inner block closes the stream, so
        // the section is written out before the program starts.
        std::ofstream ini(inst.File("installation.ini"), std::ios::binary | std::ios::app);
        ini << "[fleet]\r\nServer=" << server.ConnInfo(db.Name())
            << "\r\nPasswordFile=" << driftsort::Utf8FromPath(server.passwordFile) << "\r\nStation=windows\r\n";
    }
    WinProgram program(inst);
    ASSERT_TRUE(program.Start()) << inst.Log();
    const auto sim =
        RunTool(inst.File("driftsort-hostsim.exe"), {"--seed", "4", "--components", "48", "--quiet"}, 240s);
    ASSERT_EQ(sim.exitCode, 0) << inst.Log();
    ASSERT_EQ(program.Dde({"poke", "shua", "2"}).exitCode, 0);
    ASSERT_TRUE(WaitFor([&] { return program.Item("shua") == "0"; }, 10s));
    auto client = db.Connect();
    ASSERT_TRUE(WaitFor(
        [&] {
            // A "0" in shua does not show that the run has arrived, hence this second wait.
            // to_regclass gives NULL for a missing table instead of an error, and && holds back
            // the count until the table exists.
            return client->Value("SELECT to_regclass('driftsort.run') IS NOT NULL") == "t" &&
                   client->Value("SELECT count(*) FROM driftsort.run WHERE station = 'windows'") == "1";
        },
        60s))
        << inst.Log();
    EXPECT_EQ(client->Value("SELECT count(*) FROM driftsort.component WHERE a IS NOT NULL"), "48");

    std::vector<fs::path> kept;
    for (const auto& e : fs::directory_iterator(inst.File("runs")))
        if (e.path().extension() == ".mdb") kept.push_back(e.path());
    ASSERT_EQ(kept.size(), 1u);
    const std::string file = driftsort::Utf8FromPath(kept[0].filename());
    EXPECT_EQ(client->Value("SELECT file FROM driftsort.run"), file);
    const auto results =
        RunTool(inst.File("driftsort-results.exe"), {"--limit", "11.2", driftsort::Utf8FromPath(kept[0])});
    ASSERT_EQ(results.exitCode, 0);
    const auto exported = RunTool(
        inst.File("driftsort-fleet.exe"),
        {"--installation", driftsort::Utf8FromPath(inst.Folder()), "export", "windows/" + file, "--limit", "11.2"});
    ASSERT_EQ(exported.exitCode, 0) << exported.out;
    EXPECT_TRUE(SameLines(exported.out, results.out));
    // The log counts 768 components for the run, though only 48 have a value in a.
    EXPECT_NE(inst.Log().find("sent run " + file + " (768 components)"), std::string::npos) << inst.Log();
    ASSERT_EQ(program.Dde({"poke", "shua", "8"}).exitCode, 0);
    EXPECT_TRUE(program.WaitForExit());
}
