#pragma once
#include <string>

#include "reports/PrintJob.h"

namespace driftsort {

// Where the lines of a printed list go: from the top left corner of the
// printable area down, one text height apart; closer where the printable
// area is shorter than a full page of lines of that height, just enough that
// every line of it lies wholly inside.
struct ListPageLayout {
    int pitch = 0;         // device units from the top of one line to the next
    int textHeight = 0;    // of one line
    bool reduced = false;  // the pitch is less than the text height
    PrintableArea area;
};

// Throws PrintError when not even the lines of a full page, each its own
// height, fit the printable area.
ListPageLayout LayOutListPage(const PrintableArea& area, int textHeight, int linesPerPage);

// The note for the log when the lines were set closer, in points.
std::string ReducedPitchNote(const ListPageLayout& layout, int linesPerPage);

}  // namespace driftsort
