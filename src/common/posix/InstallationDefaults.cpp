#include "common/InstallationDefaults.h"

namespace driftsort {

// There is no drive e: and no host folder to assume here: the installation names them.
InstallationDefaults DefaultInstallation() { return {}; }

}  // namespace driftsort
