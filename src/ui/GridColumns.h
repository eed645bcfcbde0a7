#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "common/Verdicts.h"
#include "common/WorkingParameters.h"

namespace driftsort {

struct GridColumn {
    const char* field;
    const char* initialTitle;
    int width;  // 0: the grid's default
};

inline constexpr std::array<GridColumn, 7> GridColumns{{
    {"h", "元器件", 47},
    {"a", "常温(mv)", 0},
    {"b", "低温(mv)", 0},
    {"c", "高温(mv)", 0},
    {"cz1", "低温差值(0.8mv)", 120},
    {"cz2", "高温差值(0.8mv)", 120},
    {"jy", "检验", 80},
}};

// Titles of columns 1 to 5 for the given working parameters (index 0 unused).
std::array<std::string, 6> ParameterTitles(const WorkingParameters& p);

// Every cell of a row with this verdict is drawn in pure red.
inline bool IsFailingRow(const std::string& jy) { return jy == FailVerdict; }
inline constexpr std::uint32_t FailColour = 0xFF0000;  // RGB

}  // namespace driftsort
