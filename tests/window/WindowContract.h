#pragma once
// The fixture of the window-contract suite: a station's results dataset on a
// real database of 40 components, and the platform's window on it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CountingAppControl.h"
#include "ResultsStation.h"
#include "WindowDriver.h"
#include "ui/TForm1.h"
#include "ui/WindowPorts.h"

namespace driftsort::test {

// Readings whose verdicts cover every rule, rows 1 to 8; row 9 has none.
inline const std::vector<Readings> Judged = {
    {1, 100, 110, 95},            // passes
    {2, 100, 111.24, 100},        // drift 11.2 after rounding: passes
    {3, 100, 120, 100},           // low-temperature drift 20
    {4, 8000, 8000, 8000},        // implausible, no drift
    {5, 100, std::nullopt, 100},  // incomplete: no verdict
    {6, -8000, -8000, -8000},     // implausible
    {7, 100, 100, 88.7},          // high-temperature drift -11.3
    {8, 7999.9, 7999.9, -7999.9},
};
inline const char* const JudgedVerdicts[] = {"合格", "合格", "不合格", "不合格", "", "不合格", "不合格", "不合格", ""};

class WindowContract : public ::testing::Test, protected ResultsStation {
protected:
    static constexpr int Components = 40;

    WindowContract() : ResultsStation(Components) {}
    void TearDown() override
    {
        view.HideWindow();
        dataset.Close();
        window->Settle();
    }

    CountingAppControl control;
    std::unique_ptr<WindowDriver> window = MakeWindowDriver(dataset, control, log);
    TForm1& form = window->Form();
    ResultsView& view = window->View();
};

}  // namespace driftsort::test
