/*
 * Joins consecutive integers with commas, so tag T, batch 2 and first 17 give T,2,17,18 and so on
 * to 32.
 */
#include "Readings.h"

namespace driftsort::test {

std::string SixteenReadings(int first)
{
    std::string list;
    for (int k = 0; k < 16; ++k)
        list += (k ? "," : "") + std::to_string(first + k);
    return list;
}

std::string BatchText(const std::string& tag, int batch, int first)
{
    return tag + "," + std::to_string(batch) + "," + SixteenReadings(first);
}

}  // namespace driftsort::test
