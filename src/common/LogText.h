#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace driftsort {

// Messages carry values from outside (pokes, files): written as they come,
// control bytes would drive the terminal that shows the log, and one huge
// value would fill the file. Each control byte becomes a visible escape
// (\r, \n, \t, \xNN, \u0080 ... \u009f); a quoted run longer than
// MaxQuotedBytes is cut there and its length noted ("..." (N bytes)), and
// a message longer than MaxMessageBytes too ("... (N bytes in all)").
inline constexpr std::size_t MaxQuotedBytes = 256;
inline constexpr std::size_t MaxMessageBytes = 4096;

std::string LogSafeText(std::string_view message);

}  // namespace driftsort
