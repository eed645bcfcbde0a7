/*
 * Carries out the program's steps towards a host application through a launcher and a window
 * locator passed in by reference, which must outlive this object. The configuration file, core
 * program and plugin marker are paths below one folder, and the steps that use them check first
 * that the file is there. The shut-down signal goes by window class instead.
 */
#include "host/Host.h"

#include <exception>

#include "common/Log.h"
#include "common/PathText.h"
#include "common/ProfileFile.h"
#include "host/HostPorts.h"

namespace driftsort {

Host::Host(std::filesystem::path hostFolder, ProcessLauncher& launcher, WindowLocator& windows, Log& log)
    : folder_(std::move(hostFolder)), launcher_(launcher), windows_(windows), log_(log)
{
}

std::filesystem::path Host::ConfigFile() const { return folder_ / "PANMERE.INI"; }
std::filesystem::path Host::CoreProgram() const { return folder_ / "bin" / "Nuvex.exe"; }
std::filesystem::path Host::PluginMarker() const
{
    return folder_ / "plugins" / PathFromUtf8("脚本插件") / "KeyFunc.SCP";
}

bool Host::Exists(const std::filesystem::path& p) const
{
    std::error_code ec;
    // With an empty folder the joined paths would be relative to the current directory. A
    // directory or a failed query counts as absent.
    return !folder_.empty() && std::filesystem::is_regular_file(p, ec);
}

void Host::WriteDefaultProject(const std::filesystem::path& project)
{
    if (!Exists(ConfigFile())) return;
    ProfileFile(ConfigFile()).Write("WORKING", "DEFAULTPROJECT", Utf8FromPath(project));
}

void Host::StartCoreProgram()
{
    if (!Exists(CoreProgram())) return;
    launcher_.Start(CoreProgram());
}

bool Host::PluginInstalled() const { return Exists(PluginMarker()); }

void Host::NotifyHostShutdown()
{
    // Two steps that do not depend on each other: a host that refuses or is
    // slow with its title is still sent the message.
    try {
        if (auto w = windows_.FindWindowByClass("TCoreForm"))
            w->SetText("");
        else
            log_.Info("command 8", "the host's core window is not there; not signalled");
    } catch (const std::exception& e) {
        log_.Warning("command 8", std::string("clearing the host's title: ") + e.what());
    }
    // Looked up afresh; an exception from this step reaches the caller.
    if (auto w = windows_.FindWindowByClass("TCoreForm")) {
        w->SendMessage(ShutdownMessage, 5, 1);
        log_.Info("command 8", "the host's core window was signalled");
    }
}

}  // namespace driftsort
