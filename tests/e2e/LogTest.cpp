// driftsort.log as the installed program writes it when the host sends
// hostile values, and when the data password is wrong.
#include <gtest/gtest.h>
#include <QDBusMessage>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "BusProgram.h"
#include "StartedUp.h"

using namespace driftsort::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// In bytes. The current log and the rotated one are each held to it.
constexpr std::uintmax_t LogCap = 1024 * 1024;

// Line feeds are allowed because they end the log's lines; tabs, carriage returns and DEL count as
// raw. The cast is needed where char is signed: a UTF-8 byte such as 0xE8 would be negative and
// pass for a control byte.
bool HasRawControlBytes(const std::string& text)
{
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\n') || u == 0x7f) return true;
    }
    return false;
}

// Counts bytes, not characters, and includes a last line that has no line feed.
std::size_t LongestLine(const std::string& text)
{
    std::size_t longest = 0;
    std::stringstream s(text);
    std::string line;
    while (std::getline(s, line))
        longest = std::max(longest, line.size());
    return longest;
}

// Sends a code and waits for the poll's answer. The values a code works on must have been poked
// before. A failed ASSERT ends only this function, not the calling test.
void Command(Program& program, const QString& code)
{
    ASSERT_EQ(program.Poke("shua", code).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(WaitFor([&] { return program.Item("shua") == "0"; }, 10s));
}

}  // namespace

TEST(LogTest, HostileValuesAreEscapedAndCutAndTheLogKeepsItsCap)
{
    PrivateBus bus;
    Installation inst;
    Program program(inst, bus);
    ASSERT_TRUE(StartedUp(program));

    // A terminal escape in a value that is too long to be shown whole; quoted,
    // since the list syntax takes control bytes outside quotes as blanks.
    const QString escape = QString("\x1b[2J\x1b]0;owned\x07") + QString(60000, '7');
    ASSERT_EQ(program.Poke("sss", "768,\"" + escape + "\",25,-45,85").type(), QDBusMessage::ReplyMessage);
    ASSERT_EQ(program.Poke("ddd", "25,1,1,2,3").type(), QDBusMessage::ReplyMessage);
    Command(program, "1");

    // 4 MB at once, several times: refused by the channel, and the log says so briefly.
    const std::string big(4 * 1024 * 1024, '9');
    // Six values of 4 MB are far more than the log's cap, so logging even one of them whole would
    // break the checks below.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(program.Poke("ddd", QString::fromStdString("25,\"\x1b[31m" + big + "\"")).errorName(),
                  "dde.Error.NotProcessed");
        // The good sss replaces the overlong one from above. Code "1" must still be answered after
        // each refusal.
        ASSERT_EQ(program.Poke("sss", "768,11.2,25,-45,85").type(), QDBusMessage::ReplyMessage);
        Command(program, "1");
    }
    Pump(200ms);

    const std::string log = inst.Log();
    // The doubled backslashes look for the escapes as visible text: a backslash, an x and two hex
    // digits in place of the control byte.
    EXPECT_NE(log.find("sss entry 1 \"\\x1b[2J\\x1b]0;owned\\x07777"), std::string::npos) << log.substr(0, 2000);
    // The note gives the full size of the value, not that of the part shown: 14 bytes of escapes
    // and text plus 60000 digits make 60014.
    const std::string cutNote = "...\" (" + std::to_string(escape.toUtf8().size()) + " bytes) is not a number";
    EXPECT_NE(log.find(cutNote), std::string::npos) << log.substr(0, 2000);
    EXPECT_EQ(log.find("999999999"), std::string::npos);
    EXPECT_FALSE(HasRawControlBytes(log));
    EXPECT_LT(LongestLine(log), 5000u);
    EXPECT_LE(fs::file_size(inst.File("driftsort.log")), LogCap);
    std::error_code ec;
    // There may be no rotated file. The call then sets ec instead of throwing and returns a huge
    // number, so ec has to be tested first.
    const auto rotated = fs::file_size(inst.File("driftsort.log.1"), ec);
    EXPECT_TRUE(ec || rotated <= LogCap) << rotated;
    // What the program wrote to stderr went through the same escaping.
    EXPECT_FALSE(HasRawControlBytes(program.Output().toStdString()));
    EXPECT_TRUE(program.Running());
}

TEST(LogTest, WithAWrongPasswordEachFailedBatchNamesTheKey)
{
    PrivateBus bus;
    Installation inst;
    inst.SetPassword("not-the-key");
    Program program(inst, bus);
    ASSERT_TRUE(StartedUp(program));
    for (int g = 1; g <= 2; ++g) {
        ASSERT_EQ(program.Poke("sss", "768,11.2,25,-45,85").type(), QDBusMessage::ReplyMessage);
        ASSERT_EQ(program.Poke("ddd", "25," + QString::number(g) + ",1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16").type(),
                  QDBusMessage::ReplyMessage);
        Command(program, "1");
    }
    Pump(200ms);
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
