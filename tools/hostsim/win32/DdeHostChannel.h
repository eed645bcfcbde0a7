#pragma once
#include <string>

#include "DdemlClient.h"
#include "HostPlay.h"

// The simulated host's channel over DDE: pokes on topic ff, and the advise
// link on shua that tells when a command was taken.
class DdeHostChannel final : public HostChannel {
public:
    explicit DdeHostChannel(DdemlClient& dde);
    bool Listen(std::string& error);
    bool Poke(const std::string& item, const std::string& text, std::string& error) override;
    bool Command(const std::string& code, std::string& error, int timeoutMs) override;

private:
    DdemlClient& dde_;
    int resets_ = 0;
};
