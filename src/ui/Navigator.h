#pragma once

namespace driftsort {

class ResultsDataset;

// DBNavigator1's buttons, in the order they stand.
enum class NavigatorButton { First, Prior, Next, Last };

// Which buttons can move the cursor from where it is.
struct NavigatorState {
    bool first = false, prior = false, next = false, last = false;
    bool Enabled(NavigatorButton b) const;
};

NavigatorState NavigatorButtons(const ResultsDataset& dataset);
// Moves the cursor as the button says; nothing on a closed dataset.
void NavigatorClick(ResultsDataset& dataset, NavigatorButton b);

}  // namespace driftsort
