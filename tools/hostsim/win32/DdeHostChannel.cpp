/*
 * Sends a command by poking shua and takes a later advise of "0" on that item as the sign that it
 * was taken. The constructor's callback counts these resets, and Command pumps messages until the
 * count moves or the time is up. Listen has to succeed before the first Command.
 */
#include "DdeHostChannel.h"

DdeHostChannel::DdeHostChannel(DdemlClient& dde) : dde_(dde)
{
    dde_.OnAdvise([this](const std::string& item, const std::string& text) {
        if (_stricmp(item.c_str(), "shua") == 0 && text.substr(0, text.find("\r\n")) == "0") ++resets_;
    });
}

bool DdeHostChannel::Listen(std::string& error) { return dde_.StartAdvise("shua", CF_TEXT, error); }

bool DdeHostChannel::Poke(const std::string& item, const std::string& text, std::string& error)
{
    return dde_.Poke(item, text, CF_TEXT, error);
}

bool DdeHostChannel::Command(const std::string& code, std::string& error, int timeoutMs)
{
    // Read before the poke, so that a reset arriving during the poke still counts.
    const int before = resets_;
    if (!Poke("shua", code + "\r\n", error)) return false;
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    while (resets_ == before) {
        if (GetTickCount64() > end) {
            error = "command " + code + " was not taken within " + std::to_string(timeoutMs) + " ms";
            return false;
        }
        DdemlClient::Pump(20);
    }
    return true;
}
