#include "reports/ListPageLayout.h"

#include <cstdio>

namespace driftsort {

namespace {

std::string Points(int units, int unitsPerInch)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", unitsPerInch > 0 ? units * 72.0 / unitsPerInch : double(units));
    return text;
}

}  // namespace

ListPageLayout LayOutListPage(const PrintableArea& area, int textHeight, int linesPerPage)
{
    ListPageLayout layout{textHeight, textHeight, false, area};
    // A device that does not say how tall its page is draws as the text height says.
    if (area.height <= 0 || linesPerPage <= 1) return layout;
    if (long(textHeight) * linesPerPage <= area.height) return layout;
    // The last line starts one text height above the bottom of the area.
    layout.pitch = (area.height - textHeight) / (linesPerPage - 1);
    layout.reduced = true;
    if (layout.pitch <= 0)
        throw PrintError("the printable area of the printer (" + Points(area.height, area.unitsPerInch) +
                         " pt high) is too small for a page of the list");
    return layout;
}

std::string ReducedPitchNote(const ListPageLayout& layout, int linesPerPage)
{
    const int perInch = layout.area.unitsPerInch;
    return "the printable area is " + Points(layout.area.height, perInch) + " pt high, less than " +
           std::to_string(linesPerPage) + " lines of " + Points(layout.textHeight, perInch) +
           " pt need: the lines are set " + Points(layout.pitch, perInch) + " pt apart";
}

}  // namespace driftsort
