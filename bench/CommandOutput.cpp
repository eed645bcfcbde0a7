/*
 * Hands a command to the shell and gathers its standard output in chunks until end of file; the
 * exit status is dropped, so callers judge by the text.
 */
#include "CommandOutput.h"

#include <array>
#include <cstdio>
#include <stdexcept>

namespace driftsort::bench {

std::string CommandOutput(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::array<char, 4096> buffer;
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        out.append(buffer.data(), n);
    pclose(pipe);
    return out;
}

}  // namespace driftsort::bench
