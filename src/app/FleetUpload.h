#pragma once
#include <memory>

#include "common/InstallationSettings.h"
#include "fleet/FleetUploader.h"

namespace driftsort {

class Log;

// The upload of the kept runs that installation.ini [fleet] asks for, with
// what the installation holds already on its way; nothing without a
// Server= (no thread, no library).
std::unique_ptr<FleetUploader> StartFleetUpload(const InstallationSettings& settings, Log& log);

}  // namespace driftsort
