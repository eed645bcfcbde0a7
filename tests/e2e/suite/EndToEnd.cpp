/*
 * Drives the program through its channel items and reads back what it stored. Batch pokes
 * parameters and readings, then hands over to Command, which pokes a code and waits for shua to
 * return to "0". Results runs the exporter on the station's folder and splits its output into
 * rows. ExpectStoredDespite chains these on a station of its own, broken before the start.
 */
#include "EndToEnd.h"

#include "Readings.h"
#include "ResultsCsv.h"
#include "common/PathText.h"

namespace driftsort::test {

std::map<int, std::vector<std::string>> Results(Station& station, const std::vector<std::string>& args)
{
    std::vector<std::string> all = args;
    all.push_back(Utf8FromPath(station.Inst().Folder()));
    const ToolRun run = station.Tool("driftsort-results", all);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    return ResultRows(run.out);
}

void EndToEnd::ExpectStoredDespite(const std::function<void(Installation&)>& breakIt, const std::string& logged)
{
    const auto broken = MakeStation();
    breakIt(broken->Inst());
    const auto program = broken->Program();
    ASSERT_TRUE(program->Start()) << broken->Inst().Log();
    ASSERT_TRUE(Batch(*program, "768,11.2,25,-45,85", BatchText("25", 1, 100))) << broken->Inst().Log();
    const auto rows = test::Results(*broken);
    ASSERT_EQ(rows.size(), 768u);
    EXPECT_EQ(rows.at(1).at(1), "100");
    EXPECT_EQ(rows.at(16).at(1), "115");
    EXPECT_EQ(rows.at(17).at(1), "");
    EXPECT_NE(broken->Inst().Log().find(logged), std::string::npos) << broken->Inst().Log();
    // Code 8 is expected to end the program, so its exit is awaited instead of a "0" in shua.
    ASSERT_TRUE(program->Poke("shua", "8").ok);
    EXPECT_TRUE(program->WaitForExit(std::chrono::seconds(10)));
}

bool EndToEnd::Command(ProgramDriver& program, const std::string& code, std::chrono::milliseconds limit)
{
    // A code the poll leaves in place makes this false once limit has passed.
    return program.Poke("shua", code).ok && WaitFor([&] { return program.Item("shua") == "0"; }, limit);
}

bool EndToEnd::Batch(ProgramDriver& program, const std::string& sss, const std::string& ddd)
{
    return program.Poke("sss", sss).ok && program.Poke("ddd", ddd).ok && Command(program, "1");
}

}  // namespace driftsort::test
