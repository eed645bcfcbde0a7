#pragma once
// The fixtures of the end-to-end suite: a copy of the installation in the
// platform's session, and its program started.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ProgramDriver.h"

namespace driftsort::test {

// h -> its seven fields, as the station's driftsort-results prints them.
std::map<int, std::vector<std::string>> Results(Station& station, const std::vector<std::string>& args = {});

class EndToEnd : public ::testing::Test {
protected:
    std::map<int, std::vector<std::string>> Results(const std::vector<std::string>& args = {})
    {
        return test::Results(*station, args);
    }
    // Pokes a code and waits until the poll has taken it.
    bool Command(ProgramDriver& program, const std::string& code,
                 std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Pokes the parameters and a batch, then code 1, and waits until it is stored.
    bool Batch(ProgramDriver& program, const std::string& sss, const std::string& ddd);
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        return station->WaitFor(done, limit);
    }
    bool Logged(const std::string& text) const { return inst.Log().find(text) != std::string::npos; }
    // A station broken before its start: the program logs what and still stores batches.
    void ExpectStoredDespite(const std::function<void(Installation&)>& breakIt, const std::string& logged);

    std::unique_ptr<Station> station = MakeStation();
    Installation& inst = station->Inst();
};

// The installed program started, its channel answering.
class ProgramTest : public EndToEnd {
protected:
    void SetUp() override { ASSERT_TRUE(program->Start()) << inst.Log(); }

    std::unique_ptr<ProgramDriver> program = station->Program();
};

}  // namespace driftsort::test
