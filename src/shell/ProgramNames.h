#pragma once
#include <string>
#include <string_view>

namespace driftsort {

// The executable's file name cut at its first ".".
std::string ServiceName(std::string_view exeFileName);
// The service name with every character after the first in lower case.
std::string ApplicationTitle(std::string_view exeFileName);
// A bus name element: bytes outside [A-Za-z0-9_], and a leading digit,
// written as "_" and two lower-case hex digits.
std::string BusNameElement(std::string_view name);

}  // namespace driftsort
