#pragma once
#include <functional>
#include <string>
#include <vector>

#include "SimulatedRun.h"

// How a simulated host reaches the program: the session bus or DDE.
class HostChannel {
public:
    virtual ~HostChannel() = default;
    virtual bool Poke(const std::string& item, const std::string& text, std::string& error) = 0;
    // Pokes a code and waits until the program has taken it (shua back at "0").
    virtual bool Command(const std::string& code, std::string& error, int timeoutMs) = 0;
};

// Plays a test run the way the host does: the parameters, then three
// temperatures of batches of 16 readings, then the codes afterwards.
// Progress: done and total commands. False with a message on failure.
bool PlayRun(const SimulatedRun& run, HostChannel& channel, const std::vector<std::string>& afterwards,
             const std::function<void(int, int)>& progress, std::string& error, int timeoutMs);
