#pragma once
#include <filesystem>

#include "channel/BatchIngestion.h"
#include "common/WorkingParameters.h"

namespace driftsort {

// The process-wide state the program names, in one place.
struct ProcessState {
    WorkingParameters params;
    ChannelLists lists;
    std::filesystem::path ReportFolder;
};

}  // namespace driftsort
