// Start-up failures the program contains, in ways only a POSIX file system
// makes them.
#include <gtest/gtest.h>

#include <filesystem>

#include "EndToEnd.h"

using namespace driftsort::test;
namespace fs = std::filesystem;

namespace {

using StartUpFailureTest = EndToEnd;

}  // namespace

TEST_F(StartUpFailureTest, AnUnwritableHostConfigurationStillStoresBatches)
{
    ExpectStoredDespite(
        [](Installation& i) {
            fs::remove(i.HostFolder() / "PANMERE.INI");
            fs::create_symlink("/proc/version", i.HostFolder() / "PANMERE.INI");
        },
        "start-up step 6 (host default project)");
}
