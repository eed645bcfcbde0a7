/*
 * Fills the working values from an ini file. Text is trimmed before parsing. The integer keys
 * always end up set, to a parsed number or a default, while the decimal limit changes only when
 * its text parses.
 */
#include "common/WorkingSettings.h"

#include <cmath>

#include "common/Conversions.h"
#include "common/ProfileFile.h"

namespace driftsort {

void ApplyWorkingSettings(const std::filesystem::path& abcIni, WorkingParameters& params,
                          std::vector<std::string>& errors)
{
    std::error_code ec;
    if (!std::filesystem::exists(abcIni, ec)) return;
    ProfileFile ini(abcIni);
    auto text = [&](const char* key, const char* defaultText) {
        return Trim(ini.Read("WORKING", key).value_or(defaultText));
    };
    // defaultText stands in for an absent key, fallback for text ParseInteger rejects; both hold
    // the same number.
    auto integer = [&](const char* key, std::int32_t fallback, const char* defaultText) {
        return ParseInteger(text(key, defaultText)).value_or(fallback);
    };
    params.RoomTemp = integer("a", 25, "25");
    params.LowTemp = integer("b", -45, "-45");
    params.HighTemp = integer("c", 85, "85");
    params.MaxComponent = integer("d", 768, "768");
    const auto e = text("e", "11.2");
    // An e of -11.2 gives a limit of 11.2.
    if (auto limit = ParseDecimal(e))
        params.DiffLimit = std::fabs(*limit);
    else
        errors.push_back("abc.ini: WORKING/e \"" + e + "\" is not a number; the drift limit stays as it was");
}

}  // namespace driftsort
