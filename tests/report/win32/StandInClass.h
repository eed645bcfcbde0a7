#pragma once
#include <windows.h>

namespace driftsort::test {

// The stand-in's own class; the tests register it under the name Excel.Application.
inline constexpr CLSID StandInClass = {0x6f3c2a71, 0x52d4, 0x4e0b, {0x9a, 0x8e, 0x1d, 0x37, 0x0c, 0x5b, 0x64, 0x21}};
inline constexpr const wchar_t* StandInClassText = L"{6F3C2A71-52D4-4E0B-9A8E-1D370C5B6421}";

}  // namespace driftsort::test
