/*
 * Asks gethostname for the host's name, empty on failure; the spare zero byte ends a name that was
 * cut short.
 */
#include <unistd.h>

#include "fleet/FleetSettings.h"

namespace driftsort {

std::string ComputerName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

}  // namespace driftsort
