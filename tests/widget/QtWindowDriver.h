#pragma once
// What only the Qt window's own tests reach behind the window-contract driver.
#include "WindowDriver.h"
#include "ui/qt/ResultsWindow.h"

namespace driftsort::test {

ResultsWindow& QtWindowOf(WindowDriver& driver);

}  // namespace driftsort::test
