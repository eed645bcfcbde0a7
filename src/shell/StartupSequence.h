#pragma once
#include <filesystem>

#include "common/WorkingParameters.h"

namespace driftsort {

class CommandPoller;
class Host;
class Log;
class ResultsDataset;
class ResultsView;
class TForm1;
struct ChannelLists;
struct InstallationSettings;

struct StartupContext {
    const InstallationSettings& settings;
    WorkingParameters& params;
    std::filesystem::path& ReportFolder;
    ChannelLists& lists;
    TForm1& form;
    ResultsView& view;
    ResultsDataset& ADOQuery1;
    Host& host;
    CommandPoller& poller;
    Log& log;
};

inline constexpr const char* ReportFolderName = "试验报告_ISO124P";
inline constexpr const char* PassRateFolderName = "合格率_ISO124P";

// The window's one-time preparation. Each step's failure is logged and the
// next step runs, so the results always open and batches are always stored.
void FormCreate(StartupContext& c);

}  // namespace driftsort
