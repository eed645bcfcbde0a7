/*
 * Works out which cursor moves are possible and carries out the one clicked, reading the dataset
 * at each call, so the button states must be fetched again after the cursor or the rows change.
 */
#include "ui/Navigator.h"

#include "store/ResultsDataset.h"

namespace driftsort {

bool NavigatorState::Enabled(NavigatorButton b) const
{
    switch (b) {
    case NavigatorButton::First: return first;
    case NavigatorButton::Prior: return prior;
    case NavigatorButton::Next: return next;
    case NavigatorButton::Last: return last;
    }
    return false;
}

NavigatorState NavigatorButtons(const ResultsDataset& dataset)
{
    const bool open = dataset.IsOpen() && dataset.RecordCount() > 0;
    // Rows count from 0: of 3 rows, row 0 enables Next and Last, row 2 First and Prior; a single
    // row enables none.
    const int row = open ? dataset.RecNo() : -1;
    const bool up = open && row > 0;
    const bool down = open && row < dataset.RecordCount() - 1;
    return {up, up, down, down};
}

void NavigatorClick(ResultsDataset& dataset, NavigatorButton b)
{
    if (!dataset.IsOpen()) return;
    switch (b) {
    case NavigatorButton::First: dataset.First(); break;
    case NavigatorButton::Prior: dataset.Prior(); break;
    case NavigatorButton::Next: dataset.Next(); break;
    case NavigatorButton::Last: dataset.Last(); break;
    }
}

}  // namespace driftsort
