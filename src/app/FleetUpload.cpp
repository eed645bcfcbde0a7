/*
 * Turns the fleet settings into a running uploader, or into a null pointer when they do not enable
 * one.
 */
#include "app/FleetUpload.h"

#include "common/Log.h"
#include "fleet/FleetSettings.h"
#include "fleet/pq/PqSession.h"

namespace driftsort {

std::unique_ptr<FleetUploader> StartFleetUpload(const InstallationSettings& settings, Log& log)
{
    const FleetSettings fleet = LoadFleetSettings(settings.exeFolder, ComputerName());
    for (const auto& w : fleet.warnings)
        log.Warning("fleet", w);
    // The warnings are logged before this test, so they are reported even when no upload follows.
    if (!fleet.Enabled()) return nullptr;
    const PqSessionSettings session{fleet.server, fleet.passwordFile, "DriftSort " + fleet.station};
    // The session settings are captured by value because the uploader calls this factory after the
    // function has returned.
    auto uploader = std::make_unique<FleetUploader>(
        FleetUploadContext{settings.exeFolder, settings.dataPassword, fleet.station,
                           [session](const std::atomic<bool>& stop) { return MakePqSession(session, stop); }, log});
    uploader->RunsChanged();
    return uploader;
}

}  // namespace driftsort
