/*
 * Wraps the DDE management library so that pokes, requests and executes are blocking calls and
 * advise data reaches a function of the caller. Connect comes first; it opens the conversation the
 * transactions run on and enters it in a map shared by all clients. The static callback uses that
 * map to find the client an update belongs to, and passes the text to its sink while messages are
 * dispatched. Item names and commands are converted from UTF-8 to the ANSI code page on the way
 * out, and failures come back as text in the error argument.
 */
#include "DdemlClient.h"

#include <cstdlib>
#include <map>

#include "common/win32/AnsiText.h"

using driftsort::AnsiFromUtf8;
using driftsort::Utf8FromAnsi;

namespace {
// The library's callback carries no context but the conversation.
std::map<HCONV, DdemlClient*>& Clients()
{
    static std::map<HCONV, DdemlClient*> clients;
    return clients;
}
constexpr DWORD TimeoutMs = 10000;
}  // namespace

DdemlClient::DdemlClient()
{
    // A zero instance_ marks a failed start; Connect, LastError and the destructor all test for
    // it.
    if (DdeInitializeA(&instance_, &DdemlClient::Callback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) instance_ = 0;
}

DdemlClient::~DdemlClient()
{
    // The conversation has to end while the library instance still exists.
    Disconnect();
    if (instance_) DdeUninitialize(instance_);
}

HSZ DdemlClient::Handle(const std::string& text)
{
    // The caller owns the handle and must release it with DdeFreeStringHandle.
    return DdeCreateStringHandleA(instance_, AnsiFromUtf8(text).c_str(), CP_WINANSI);
}

std::string DdemlClient::Text(HSZ hsz) const
{
    // The first call yields the length without the terminating NUL, the second fills the buffer.
    // "shua" gives n = 4, so 5 bytes are set aside and the last is cut off again.
    const DWORD n = DdeQueryStringA(instance_, hsz, nullptr, 0, CP_WINANSI);
    std::string text(n + 1, '\0');
    DdeQueryStringA(instance_, hsz, text.data(), n + 1, CP_WINANSI);
    text.resize(n);
    return Utf8FromAnsi(text);
}

std::string DdemlClient::LastError() const
{
    // DdeGetLastError also resets the stored code, so a failure can be read only once, and before
    // other DDE calls replace it.
    const UINT e = instance_ ? DdeGetLastError(instance_) : DMLERR_DLL_NOT_INITIALIZED;
    switch (e) {
    case DMLERR_NOTPROCESSED: return "not processed";
    case DMLERR_NO_CONV_ESTABLISHED: return "no conversation established";
    case DMLERR_POKEACKTIMEOUT:
    case DMLERR_DATAACKTIMEOUT:
    case DMLERR_ADVACKTIMEOUT:
    case DMLERR_EXECACKTIMEOUT: return "timed out";
    default: return "DDE error " + std::to_string(e);
    }
}

bool DdemlClient::Connect(const std::string& service, const std::string& topic, std::string& error)
{
    if (!instance_) {
        error = "the DDE management library did not start";
        return false;
    }
    // Kept because Renew opens the conversation again from them.
    service_ = service;
    topic_ = topic;
    conv_ = Open();
    if (!conv_) {
        error = "cannot connect to " + service + "|" + topic + ": " + LastError();
        return false;
    }
    Clients()[conv_] = this;
    return true;
}

// Wine's DDE library follows the answer to a request with an acknowledgement
// that the next transaction of the same conversation takes for its own, so
// that every later result is one behind: after a request the conversation is
// ended and made anew, unless advise links hold it.
void DdemlClient::Renew()
{
    // Ending the conversation would end its advise links as well. If Open fails below, conv_ stays
    // null, and later calls of Renew and Disconnect do nothing.
    if (!conv_ || links_ > 0) return;
    Clients().erase(conv_);
    DdeDisconnect(conv_);
    conv_ = Open();
    if (conv_) Clients()[conv_] = this;
}

HCONV DdemlClient::Open()
{
    HSZ s = Handle(service_), t = Handle(topic_);
    HCONV conv = DdeConnect(instance_, s, t, nullptr);
    DdeFreeStringHandle(instance_, s);
    DdeFreeStringHandle(instance_, t);
    return conv;
}

void DdemlClient::Disconnect()
{
    if (!conv_) return;
    // Taken out of the map first, so a callback that comes during the disconnect finds no client.
    Clients().erase(conv_);
    DdeDisconnect(conv_);
    conv_ = nullptr;
}

bool DdemlClient::Poke(const std::string& item, const std::string& text, UINT format, std::string& error)
{
    std::string bytes;
    // The terminating NUL is part of the data in both branches: "ab" is sent as 6 bytes in
    // CF_UNICODETEXT and as 3 in the other formats.
    if (format == CF_UNICODETEXT) {
        const std::wstring wide = driftsort::WideFromUtf8(text);
        bytes.assign(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * sizeof(wchar_t));
    } else {
        bytes = AnsiFromUtf8(text);
        bytes.push_back('\0');
    }
    return PokeBytes(item, bytes, format, error);
}

bool DdemlClient::PokeBytes(const std::string& item, const std::string& bytes, UINT format, std::string& error)
{
    HSZ i = Handle(item);
    DWORD result = 0;
    // The transaction takes a non-const pointer, hence the copy.
    std::string copy = bytes;
    const HDDEDATA ok = DdeClientTransaction(reinterpret_cast<LPBYTE>(copy.data()), static_cast<DWORD>(copy.size()),
                                             conv_, i, format, XTYP_POKE, TimeoutMs, &result);
    DdeFreeStringHandle(instance_, i);
    // A server's "not processed" may come back as a result without the acknowledgement flag.
    if (!ok || !(result & DDE_FACK)) {
        // LastError applies when the transaction itself failed; a refusal by the server leaves no
        // error code to read.
        error = "poke of " + item + ": " + (ok ? std::string("not processed") : LastError());
        return false;
    }
    return true;
}

std::optional<std::string> DdemlClient::Request(const std::string& item, UINT format, std::string& error)
{
    auto bytes = RequestBytes(item, format, error);
    if (!bytes) return std::nullopt;
    // Cuts at the first NUL. Without one, find returns npos and substr keeps everything.
    return Utf8FromAnsi(bytes->substr(0, bytes->find('\0')));
}

std::optional<std::string> DdemlClient::RequestBytes(const std::string& item, UINT format, std::string& error)
{
    HSZ i = Handle(item);
    DWORD result = 0;
    HDDEDATA data = DdeClientTransaction(nullptr, 0, conv_, i, format, XTYP_REQUEST, TimeoutMs, &result);
    DdeFreeStringHandle(instance_, i);
    // The message is built before Renew, whose own DDE calls could replace the error code.
    if (!data) error = "request of " + item + ": " + LastError();
    Renew();
    if (!data) return std::nullopt;
    // Asks for the size first. Empty data gives an empty string, which callers can tell from the
    // nullopt of a failure.
    const DWORD n = DdeGetData(data, nullptr, 0, 0);
    std::string bytes(n, '\0');
    if (n) DdeGetData(data, reinterpret_cast<LPBYTE>(bytes.data()), n, 0);
    DdeFreeDataHandle(data);
    return bytes;
}

bool DdemlClient::Execute(const std::string& command, std::string& error)
{
    // The size passed below is one more than the string's, so its terminating NUL goes along.
    std::string bytes = AnsiFromUtf8(command);
    DWORD result = 0;
    const HDDEDATA ok =
        DdeClientTransaction(reinterpret_cast<LPBYTE>(bytes.data()), static_cast<DWORD>(bytes.size() + 1), conv_,
                             nullptr, 0, XTYP_EXECUTE, TimeoutMs, &result);
    if (!ok || !(result & DDE_FACK)) {
        error = "execute: " + (ok ? std::string("not processed") : LastError());
        return false;
    }
    return true;
}

bool DdemlClient::StartAdvise(const std::string& item, UINT format, std::string& error)
{
    HSZ i = Handle(item);
    DWORD result = 0;
    const HDDEDATA ok = DdeClientTransaction(nullptr, 0, conv_, i, format, XTYP_ADVSTART, TimeoutMs, &result);
    DdeFreeStringHandle(instance_, i);
    if (!ok) error = "advise on " + item + ": " + LastError();
    // While this count is above zero, Renew leaves the conversation alone.
    if (ok) ++links_;
    return ok != nullptr;
}

bool DdemlClient::StopAdvise(const std::string& item, UINT format, std::string& error)
{
    HSZ i = Handle(item);
    DWORD result = 0;
    const HDDEDATA ok = DdeClientTransaction(nullptr, 0, conv_, i, format, XTYP_ADVSTOP, TimeoutMs, &result);
    DdeFreeStringHandle(instance_, i);
    if (!ok) error = "stop of advise on " + item + ": " + LastError();
    if (ok && links_ > 0) --links_;
    return ok != nullptr;
}

void DdemlClient::Pump(DWORD timeoutMs)
{
    // No handles are waited for, so this returns on a message or at the time-out. The loop then
    // empties the queue; the advise callback runs inside DispatchMessageW, on the calling thread.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

UINT DdemlClient::FormatFromName(const std::string& name)
{
    if (name == "CF_TEXT") return CF_TEXT;
    if (name == "CF_OEMTEXT") return CF_OEMTEXT;
    if (name == "CF_UNICODETEXT") return CF_UNICODETEXT;
    char* end = nullptr;
    const unsigned long number = std::strtoul(name.c_str(), &end, 10);
    // The whole name must be digits: "13" is format 13, while "13x" stops at the x and is
    // registered as a name. The test for an empty name is needed because strtoul would leave end
    // on its terminating NUL.
    if (!name.empty() && end && *end == '\0') return static_cast<UINT>(number);
    return RegisterClipboardFormatA(name.c_str());
}

HDDEDATA CALLBACK DdemlClient::Callback(UINT type, UINT, HCONV conv, HSZ, HSZ hsz2, HDDEDATA data, ULONG_PTR, ULONG_PTR)
{
    // Other transaction types and unknown conversations get a null answer.
    const auto it = Clients().find(conv);
    if (type != XTYP_ADVDATA || it == Clients().end()) return nullptr;
    DdemlClient* client = it->second;
    std::string bytes;
    // An update may come without data; the sink then gets an empty text. The handle belongs to the
    // library here and is not freed, unlike the one in RequestBytes.
    if (data) {
        const DWORD n = DdeGetData(data, nullptr, 0, 0);
        bytes.resize(n);
        if (n) DdeGetData(data, reinterpret_cast<LPBYTE>(bytes.data()), n, 0);
    }
    if (client->sink_) client->sink_(client->Text(hsz2), Utf8FromAnsi(bytes.substr(0, bytes.find('\0'))));
    // Acknowledges the update to the server.
    return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(DDE_FACK));
}
