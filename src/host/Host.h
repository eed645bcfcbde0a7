#pragma once
#include <filesystem>

namespace driftsort {

class Log;
class ProcessLauncher;
class WindowLocator;

// What the program does to the host test-control application, installed in
// hostFolder. An empty hostFolder means no host: every step is skipped.
class Host {
public:
    static constexpr unsigned ShutdownMessage = 0x800C;  // WM_APP + 12

    Host(std::filesystem::path hostFolder, ProcessLauncher& launcher, WindowLocator& windows, Log& log);

    std::filesystem::path ConfigFile() const;
    std::filesystem::path CoreProgram() const;
    std::filesystem::path PluginMarker() const;

    // Writes WORKING/DEFAULTPROJECT when the configuration file exists; throws
    // ProfileError when it exists but cannot be written.
    void WriteDefaultProject(const std::filesystem::path& project);
    // Starts the core program when it exists; throws when it cannot be started.
    void StartCoreProgram();
    bool PluginInstalled() const;
    // Clears the core window's title and sends it the shut-down message.
    void NotifyHostShutdown();

private:
    bool Exists(const std::filesystem::path& p) const;

    std::filesystem::path folder_;
    ProcessLauncher& launcher_;
    WindowLocator& windows_;
    Log& log_;
};

}  // namespace driftsort
