#include <cstdlib>

#include "Installation.h"
#include "common/PathText.h"

namespace driftsort::test {

std::filesystem::path InstalledProgramFolder()
{
    const char* env = std::getenv("DRIFTSORT_WIN_INSTALL");
    if (!env || !*env) return {};
    std::string text = env;
    // A path of the Linux side is on drive Z: here.
    if (text.front() == '/') text = "Z:" + text;
    return PathFromUtf8(text);
}

}  // namespace driftsort::test
