#pragma once
// A stand-in for the fleet server in tests of the client's own logic: it
// answers from a script and writes down what it was sent.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "fleet/SqlSession.h"

namespace driftsort::test {

class FakeSqlSession final : public SqlSession {
public:
    struct Sent {
        std::string sql;
        std::vector<SqlText> values;
    };
    // The answer to a statement; may throw FleetError.
    std::function<SqlRows(const Sent&)> answer = [](const Sent&) { return SqlRows{}; };
    std::function<void()> open = [] {};

    void Open() override
    {
        open();
        isOpen = true;
    }
    void Close() override
    {
        isOpen = false;
        ++closes;
    }
    bool IsOpen() const override { return isOpen; }
    SqlRows Execute(const std::string& sql, const std::vector<SqlText>& values) override
    {
        sent.push_back({sql, values});
        try {
            return answer(sent.back());
        } catch (...) {
            Close();
            throw;
        }
    }
    std::string Describe() const override { return "the fake"; }

    std::vector<Sent> sent;
    bool isOpen = false;
    int closes = 0;
};

inline SqlRows One(const std::string& value) { return SqlRows{{"v"}, {{value}}}; }

}  // namespace driftsort::test
