/*
 * Builds the grid titles that depend on the working parameters, leaving slot 0 empty so that an
 * index equals its grid column.
 */
#include "ui/GridColumns.h"

#include "common/NumberText.h"

namespace driftsort {

std::array<std::string, 6> ParameterTitles(const WorkingParameters& p)
{
    return {"",
            NumberText(p.RoomTemp) + "℃(mv)",
            NumberText(p.LowTemp) + "℃(mv)",
            NumberText(p.HighTemp) + "℃(mv)",
            "低温差值(" + NumberText(p.DiffLimit) + "mv)",
            "高温差值(" + NumberText(p.DiffLimit) + "mv)"};
}

}  // namespace driftsort
