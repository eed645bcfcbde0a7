/*
 * Loads a shared object on demand and keeps the one OutputModule its entry function makes. Get
 * runs dlopen, dlsym and the entry under one lock, so threads that meet at the first use wait and
 * then share the same object. module_ is set last, so a failure at an earlier step leaves it empty
 * and the next Get starts over.
 */
#include "reports/posix/OutputModuleLoader.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdio>

#include "common/Log.h"
#include "common/PathText.h"

namespace driftsort {

namespace {

std::string Milliseconds(std::chrono::steady_clock::duration d)
{
    // One decimal: 1234567 ns is 1.234567 ms and gives "1.2".
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", std::chrono::duration<double, std::milli>(d).count());
    return text;
}

}  // namespace

OutputModuleLoader::OutputModuleLoader(std::filesystem::path file, std::filesystem::path installationFolder, Log& log)
    : file_(std::move(file)), context_{OutputModuleVersion, std::move(installationFolder), &log}, log_(log)
{
}

OutputModuleLoader::~OutputModuleLoader() = default;

OutputModule& OutputModuleLoader::Get()
{
    std::lock_guard lock(mutex_);
    if (module_) return *module_;
    const std::string name = Utf8FromPath(file_);
    const auto start = std::chrono::steady_clock::now();
    // Its own symbols stay its own; never unloaded, so a failed load is retried cheaply.
    void* handle = dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char* why = dlerror();
        throw ModuleError("cannot load the module " + name + ": " + (why ? why : "no reason given"));
    }
    const auto entry = reinterpret_cast<OutputModuleEntryFunction>(dlsym(handle, OutputModuleEntry));
    if (!entry) {
        dlclose(handle);
        throw ModuleError("the module " + name + " has no entry " + OutputModuleEntry);
    }
    try {
        // The module gets a pointer to context_, a member, so it stays valid as long as this
        // loader.
        module_.reset(entry(&context_));
    } catch (const std::exception& e) {
        throw ModuleError("the module " + name + " did not start: " + e.what());
    }
    if (!module_) throw ModuleError("the module " + name + " was built for another version of the program");
    log_.Info("modules", "loaded " + name + " in " + Milliseconds(std::chrono::steady_clock::now() - start) + " ms");
    return *module_;
}

}  // namespace driftsort
