#include "channel/win32/DdemlServer.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

#include "channel/ConversationItems.h"
#include "channel/win32/MessageWindow.h"
#include "common/Log.h"
#include "common/win32/AnsiText.h"

namespace driftsort {

namespace {

constexpr const char* Unit = "channel";

// The library's callback carries no context; one server serves the process.
DdemlServer* server = nullptr;

constexpr UINT SendPendingMessage = WM_APP + 1;
constexpr UINT PingAnsweredMessage = WM_APP + 2;  // wParam: the ping
constexpr const wchar_t* PendingClass = L"DriftSortDdeAdvise";
// Besides the text: the message, the data's header and its allocation.
constexpr std::int64_t PostOverhead = 64;

// Gives the items and the log one textual form of a format; CF_UNICODETEXT, for example, becomes
// "format 13".
std::string FormatName(UINT format)
{
    if (format == CF_TEXT) return std::string(ConversationItems::TextFormat);
    return "format " + std::to_string(format);
}

}  // namespace

DdemlServer::DdemlServer(ConversationItems& items, Log& log) : items_(items), log_(log), flow_(*this, log)
{
    server = this;
    const UINT rc = DdeInitializeA(&instance_, &DdemlServer::Callback,
                                   APPCLASS_STANDARD | CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS, 0);
    if (rc != DMLERR_NO_ERROR) {
        log_.Error(Unit, "the DDE management library did not start (error " + std::to_string(rc) + ")");
        instance_ = 0;
        return;
    }
    topic_ = DdeCreateStringHandleA(instance_, ConversationItems::Topic.data(), CP_WINANSI);
    for (const char* name : {"shua", "ddd", "sss"})
        itemHandles_[name] = DdeCreateStringHandleA(instance_, name, CP_WINANSI);
    pendingWindow_ = CreateMessageWindow(PendingClass, &DdemlServer::PendingProcedure, this);
    items_.SetAdviseSink([this](const std::string& item, const std::string&) {
        if (inTransaction_ && pendingWindow_) {
            pending_.insert(item);
            PostMessageW(pendingWindow_, SendPendingMessage, 0, 0);
        } else {
            flow_.Changed(item);
        }
    });
}

DdemlServer::~DdemlServer()
{
    items_.SetAdviseSink({});
    if (pendingWindow_) DestroyWindow(pendingWindow_);  // and the timers of the questions
    pendingWindow_ = nullptr;
    pings_.clear();
    flow_.Clear();
    holders_.clear();
    Unregister();
    if (instance_) {
        for (auto& [name, hsz] : itemHandles_)
            DdeFreeStringHandle(instance_, hsz);
        if (topic_) DdeFreeStringHandle(instance_, topic_);
        DdeUninitialize(instance_);
    }
    server = nullptr;
}

bool DdemlServer::Register(const std::string& service)
{
    if (!instance_) return false;
    service_ = DdeCreateStringHandleA(instance_, AnsiFromUtf8(service).c_str(), CP_WINANSI);
    if (!service_ || !DdeNameService(instance_, service_, nullptr, DNS_REGISTER)) {
        log_.Error(Unit, "cannot register the DDE service " + service + " (error " +
                             std::to_string(DdeGetLastError(instance_)) + ")");
        return false;
    }
    log_.Info(Unit, "serving DDE service " + service + ", topic ff");
    return true;
}

void DdemlServer::Unregister()
{
    if (!instance_ || !service_) return;
    DdeNameService(instance_, service_, nullptr, DNS_UNREGISTER);
    DdeFreeStringHandle(instance_, service_);
    service_ = nullptr;
}

std::string DdemlServer::Text(HSZ hsz) const
{
    if (!hsz) return {};
    // The first query returns the length without the closing NUL, the second writes the NUL too.
    // For "ff" that is 2, a buffer of 3, and a cut back to 2.
    const DWORD n = DdeQueryStringA(instance_, hsz, nullptr, 0, CP_WINANSI);
    std::string text(n + 1, '\0');
    DdeQueryStringA(instance_, hsz, text.data(), n + 1, CP_WINANSI);
    text.resize(n);
    return Utf8FromAnsi(text);
}

HDDEDATA CALLBACK DdemlServer::Callback(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                                        ULONG_PTR data1, ULONG_PTR)
{
    if (!server) return nullptr;
    struct InTransaction {
        int& depth;
        explicit InTransaction(int& d) : depth(d) { ++depth; }
        ~InTransaction() { --depth; }
    } inTransaction(server->inTransaction_);
    try {
        return server->Transaction(type, format, conv, hsz1, hsz2, data, data1);
    } catch (const std::exception& e) {
        server->log_.Error(Unit, std::string("a DDE transaction failed: ") + e.what());
    } catch (...) {
        server->log_.Error(Unit, "a DDE transaction failed");
    }
    return (type == XTYP_POKE || type == XTYP_EXECUTE) ? reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED) : nullptr;
}

HDDEDATA DdemlServer::Transaction(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                                  ULONG_PTR data1)
{
    const auto flag = [](bool processed) {
        return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(processed ? DDE_FACK : DDE_FNOTPROCESSED));
    };
    switch (type) {
    case XTYP_CONNECT:
        // hsz1 is the topic, hsz2 the service.
        return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(items_.KnowsTopic(Text(hsz1)) ? TRUE : FALSE));
    case XTYP_WILDCONNECT: return nullptr;
    case XTYP_POKE: return Poke(format, hsz1, hsz2, data);
    case XTYP_REQUEST: {
        const std::string topic = Text(hsz1);
        HDDEDATA answer = Answer(topic, hsz2, format);
        if (!answer)
            log_.Warning(Unit,
                         "request of " + topic + "/" + Text(hsz2) + " in " + FormatName(format) + " not processed");
        return answer;
    }
    case XTYP_ADVREQ: {
        // Asked once per link: only the conversation the update is meant for
        // is given it, or one whose late acknowledgement makes the library ask.
        if (conv != target_ && LOWORD(data1) != CADV_LATEACK) return nullptr;
        HDDEDATA answer = Answer(Text(hsz1), hsz2, format);
        if (answer && conv == target_) served_ = true;
        return answer;
    }
    case XTYP_ADVSTART: {
        const std::string item = Text(hsz2);
        const bool ok = items_.CanAdvise(Text(hsz1), item, FormatName(format)) == DdeResult::Processed;
        if (ok) flow_.Link(Holder(conv), item);
        return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(ok ? TRUE : FALSE));
    }
    case XTYP_ADVSTOP: {
        const std::string item = Text(hsz2);
        const auto held = std::find_if(holders_.begin(), holders_.end(),
                                       [&](const auto& entry) { return entry.second.conv == conv; });
        if (held != holders_.end() && flow_.Unlink(held->first, item)) holders_.erase(held);
        return nullptr;
    }
    case XTYP_DISCONNECT: Forget(conv); return nullptr;
    case XTYP_EXECUTE: return flag(items_.Execute(Text(hsz1)) == DdeResult::Processed);
    default: return nullptr;
    }
}

HDDEDATA DdemlServer::Poke(UINT format, HSZ hsz1, HSZ hsz2, HDDEDATA data)
{
    const std::string topic = Text(hsz1), item = Text(hsz2), formatName = FormatName(format);
    std::string bytes;
    if (data) {
        const DWORD n = DdeGetData(data, nullptr, 0, 0);
        bytes.resize(n);
        if (n) DdeGetData(data, reinterpret_cast<LPBYTE>(bytes.data()), n, 0);
    }
    // What the client sent, in its code page, less the text's terminating zero.
    const std::size_t sent = bytes.size() - (!bytes.empty() && bytes.back() == '\0' ? 1 : 0);
    if (sent > ConversationItems::MaxPokeSize && items_.IsItem(topic, item)) {
        log_.Warning(Unit, "poke of " + std::to_string(sent) + " bytes into " + item +
                               " refused: an item holds at most " + std::to_string(ConversationItems::MaxPokeSize) +
                               " bytes");
        return reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED);
    }
    // The text ends at its first NUL, before the code page turns it into UTF-8.
    bytes.resize(std::min(bytes.find('\0'), bytes.size()));
    if (items_.Poke(topic, item, formatName, Utf8FromAnsi(bytes), sent) == DdeResult::Processed)
        return reinterpret_cast<HDDEDATA>(DDE_FACK);
    log_.Warning(Unit, "poke of " + topic + "/" + item + " in " + formatName + " not processed");
    return reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED);
}

HDDEDATA DdemlServer::Answer(const std::string& topic, HSZ item, UINT format)
{
    const auto lines = items_.Request(topic, Text(item), FormatName(format));
    if (!lines) return nullptr;
    std::string bytes = AnsiFromUtf8(*lines);
    // The extra byte takes in the NUL that std::string keeps behind its text: "12" is sent as 3
    // bytes. The library copies them, so bytes may go out of scope, and the returned handle is the
    // library's to free.
    return DdeCreateDataHandle(instance_, reinterpret_cast<LPBYTE>(bytes.data()), static_cast<DWORD>(bytes.size() + 1),
                               0, item, CF_TEXT, 0);
}

std::string DdemlServer::Holder(HCONV conv)
{
    for (const auto& [name, held] : holders_)
        if (held.conv == conv) return name;
    CONVINFO info{};
    info.cb = sizeof info;
    const HWND partner = DdeQueryConvInfo(conv, QID_SYNC, &info) ? info.hwndPartner : nullptr;
    char name[96];
    std::snprintf(name, sizeof name, "the DDE conversation %p with window %p", static_cast<void*>(conv),
                  static_cast<void*>(partner));
    holders_[name] = Conversation{conv, partner};
    return name;
}

void DdemlServer::Forget(HCONV conv)
{
    const auto held =
        std::find_if(holders_.begin(), holders_.end(), [&](const auto& entry) { return entry.second.conv == conv; });
    if (held == holders_.end()) return;
    flow_.Gone(held->first);
    holders_.erase(held);
}

LRESULT CALLBACK DdemlServer::PendingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = OwnerOf<DdemlServer>(window);
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    // No exception may leave a window procedure.
    try {
        switch (message) {
        case SendPendingMessage: self->SendPending(); return 0;
        case PingAnsweredMessage: self->PingAnswered(wParam); return 0;
        case WM_TIMER: self->PingTimedOut(wParam); return 0;
        default: break;
        }
    } catch (const std::exception& e) {
        self->log_.Error(Unit, std::string("advise: ") + e.what());
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void DdemlServer::SendPending()
{
    const std::set<std::string> items = std::move(pending_);
    pending_.clear();
    for (const auto& item : items)
        flow_.Changed(item);
}

std::int64_t DdemlServer::Cost(const std::string& item)
{
    return static_cast<std::int64_t>(
               AnsiFromUtf8(items_.Request(ConversationItems::Topic, item, ConversationItems::TextFormat)
                                .value_or(std::string()))
                   .size()) +
           1 + PostOverhead;
}

bool DdemlServer::Send(const std::string& holder, const std::string& item)
{
    const auto held = holders_.find(holder);
    const auto it = itemHandles_.find(item);
    if (!instance_ || held == holders_.end() || it == itemHandles_.end()) return false;
    target_ = held->second.conv;
    served_ = false;
    const BOOL posted = DdePostAdvise(instance_, topic_, it->second);
    target_ = nullptr;
    if (!posted)
        log_.Warning(Unit, "advise of " + item + " to " + holder + " not sent (error " +
                               std::to_string(DdeGetLastError(instance_)) + ")");
    return posted && served_;
}

bool DdemlServer::Ping(const std::string& holder, std::uint64_t ping)
{
    const auto held = holders_.find(holder);
    if (held == holders_.end() || !held->second.partner || !pendingWindow_) return false;
    // Not waited for: the answer comes as a message to this thread, the
    // silence as the timer's.
    if (!SendMessageCallbackW(held->second.partner, WM_NULL, 0, 0, &DdemlServer::PingReply, ping)) return false;
    if (!SetTimer(pendingWindow_, static_cast<UINT_PTR>(ping), AdviseFlow::PingTimeoutMs, nullptr)) return false;
    pings_[ping] = holder;
    return true;
}

void CALLBACK DdemlServer::PingReply(HWND, UINT, ULONG_PTR ping, LRESULT)
{
    // Handled later, not inside the flow control's own call (a window of this
    // thread answers at once).
    if (server && server->pendingWindow_) PostMessageW(server->pendingWindow_, PingAnsweredMessage, ping, 0);
}

void DdemlServer::PingAnswered(std::uint64_t ping)
{
    const auto it = pings_.find(ping);
    if (it == pings_.end()) return;
    KillTimer(pendingWindow_, static_cast<UINT_PTR>(ping));
    const std::string holder = it->second;
    pings_.erase(it);
    flow_.Answered(holder, ping);
}

void DdemlServer::PingTimedOut(std::uint64_t ping)
{
    KillTimer(pendingWindow_, static_cast<UINT_PTR>(ping));
    const auto it = pings_.find(ping);
    if (it == pings_.end()) return;
    const std::string holder = it->second;
    pings_.erase(it);
    // The library keeps its link; the conversation is no longer given updates.
    if (flow_.NotAnswered(holder, ping)) holders_.erase(holder);
}

}  // namespace driftsort
