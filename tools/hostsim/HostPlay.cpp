/*
 * Sends a run as a strict sequence over any HostChannel, stopping at the first failure; progress
 * counts commands, not the pokes of data.
 */
#include "HostPlay.h"

#include "common/NumberText.h"

bool PlayRun(const SimulatedRun& run, HostChannel& channel, const std::vector<std::string>& afterwards,
             const std::function<void(int, int)>& progress, std::string& error, int timeoutMs)
{
    const std::string params = std::to_string(run.components) + "," + driftsort::NumberText(run.limit) + ",25,-45,85";
    if (!channel.Poke("sss", params, error)) return false;
    // Rounds up: 17 components give 32 / 16 = 2 batches.
    const int batches = (run.components + 15) / 16;
    const int total = 3 * batches + static_cast<int>(afterwards.size());
    int done = 0;
    const char* tags[] = {"25", "45", "85"};
    for (int t = 0; t < 3; ++t) {
        for (int g = 1; g <= batches; ++g) {
            std::string list = std::string(tags[t]) + "," + std::to_string(g);
            // Batch 2 covers 17 to 32. Places past the last component are filled with "0", so a
            // list has 16 readings.
            for (int k = 16 * g - 15; k <= 16 * g; ++k)
                list += "," + (k <= run.components ? run.ReadingText(t, k) : std::string("0"));
            if (!channel.Poke("ddd", list, error)) return false;
            // Waits until the list is taken before the next poke replaces it.
            if (!channel.Command("1", error, timeoutMs)) return false;
            progress(++done, total);
        }
    }
    for (const auto& code : afterwards) {
        if (!channel.Command(code, error, timeoutMs)) return false;
        progress(++done, total);
    }
    return true;
}
