// driftsort.log as the installed program writes it when the host sends
// hostile values, and when the data password is wrong.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include "EndToEnd.h"

using namespace driftsort::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t LogCap = 1024 * 1024;

bool HasRawControlBytes(const std::string& text)
{
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\n') || u == 0x7f) return true;
    }
    return false;
}

std::size_t LongestLine(const std::string& text)
{
    std::size_t longest = 0;
    std::stringstream s(text);
    std::string line;
    while (std::getline(s, line))
        longest = std::max(longest, line.size());
    return longest;
}

using LogTest = EndToEnd;

}  // namespace

TEST_F(LogTest, HostileValuesAreEscapedAndCutAndTheLogKeepsItsCap)
{
    const auto program = station->Program();
    ASSERT_TRUE(program->StartedUp()) << inst.Log();

    // A terminal escape in a value that is too long to be shown whole; quoted,
    // since the list syntax takes control bytes outside quotes as blanks.
    const std::string escape = "\x1b[2J\x1b]0;owned\x07" + std::string(60000, '7');
    ASSERT_TRUE(program->Poke("sss", "768,\"" + escape + "\",25,-45,85").ok);
    ASSERT_TRUE(program->Poke("ddd", "25,1,1,2,3").ok);
    ASSERT_TRUE(Command(*program, "1", 10s));

    // 4 MB at once, several times: refused by the channel, and the log says so briefly.
    const std::string big(4 * 1024 * 1024, '9');
    for (int i = 0; i < 6; ++i) {
        const Answer refused = program->Poke("ddd", "25,\"\x1b[31m" + big + "\"");
        EXPECT_TRUE(refused.notProcessed) << refused.error;
        const Answer sss = program->Poke("sss", "768,11.2,25,-45,85");
        ASSERT_TRUE(sss.ok) << sss.error;
        ASSERT_TRUE(Command(*program, "1", 10s));
    }

    const std::string log = inst.Log();
    EXPECT_NE(log.find("sss entry 1 \"\\x1b[2J\\x1b]0;owned\\x07777"), std::string::npos) << log.substr(0, 2000);
    const std::string cutNote = "...\" (" + std::to_string(escape.size()) + " bytes) is not a number";
    EXPECT_NE(log.find(cutNote), std::string::npos) << log.substr(0, 2000);
    EXPECT_EQ(log.find("999999999"), std::string::npos);
    EXPECT_FALSE(HasRawControlBytes(log));
    EXPECT_LT(LongestLine(log), 5000u);
    EXPECT_LE(fs::file_size(inst.File("driftsort.log")), LogCap);
    std::error_code ec;
    const auto rotated = fs::file_size(inst.File("driftsort.log.1"), ec);
    EXPECT_TRUE(ec || rotated <= LogCap) << rotated;
    // What the program wrote to its standard error went through the same escaping.
    if (const auto errors = program->ErrorOutput()) {
        EXPECT_FALSE(HasRawControlBytes(*errors));
    }
    EXPECT_TRUE(program->Running());
}

TEST_F(LogTest, WithAWrongPasswordEachFailedBatchNamesTheKey)
{
    inst.SetPassword("not-the-key");
    const auto program = station->Program();
    ASSERT_TRUE(program->StartedUp()) << inst.Log();
    for (int g = 1; g <= 2; ++g)
        ASSERT_TRUE(Batch(*program, "768,11.2,25,-45,85",
                          "25," + std::to_string(g) + ",1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16"));
    std::stringstream lines(inst.Log());
    std::string line;
    int batches = 0;
    while (std::getline(lines, line)) {
        if (line.find("[command 1]") == std::string::npos) continue;
        ++batches;
        EXPECT_NE(line.find("results dataset is not open"), std::string::npos) << line;
        EXPECT_NE(line.find("the key (data password) is wrong"), std::string::npos) << line;
    }
    EXPECT_EQ(batches, 2) << inst.Log();
}
