/*
 * Answers DDE clients by translating the library's transactions into calls on the conversation
 * items, and their results into DDE return values. Callback guards the border to the library,
 * Transaction chooses by type, and text is converted between the ANSI code page outside and UTF-8
 * inside. Changes come the other way through the advise sink: SendAdvise posts an item, the
 * library asks back with XTYP_ADVREQ, and Answer supplies the value. Changes made during a
 * transaction wait in pending_ until a message to a hidden window releases them.
 */
#include "channel/win32/DdemlServer.h"

#include <exception>
#include <vector>

#include "channel/ConversationItems.h"
#include "common/Log.h"
#include "common/win32/AnsiText.h"

namespace driftsort {

namespace {

constexpr const char* Unit = "channel";

// The library's callback carries no context; one server serves the process.
DdemlServer* server = nullptr;

constexpr UINT SendPendingMessage = WM_APP + 1;
constexpr const wchar_t* PendingClass = L"DriftSortDdeAdvise";

// Gives the items and the log one textual form of a format; CF_UNICODETEXT, for example, becomes
// "format 13".
std::string FormatName(UINT format)
{
    if (format == CF_TEXT) return std::string(ConversationItems::TextFormat);
    return "format " + std::to_string(format);
}

}  // namespace

DdemlServer::DdemlServer(ConversationItems& items, Log& log) : items_(items), log_(log)
{
    // Set before the library starts, since Callback returns null for whatever arrives while there
    // is no server.
    server = this;
    const UINT rc = DdeInitializeA(&instance_, &DdemlServer::Callback,
                                   APPCLASS_STANDARD | CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS, 0);
    if (rc != DMLERR_NO_ERROR) {
        log_.Error(Unit, "the DDE management library did not start (error " + std::to_string(rc) + ")");
        // Zero marks the library as not started; Register, Unregister, SendAdvise and the
        // destructor test for it before using the instance.
        instance_ = 0;
        return;
    }
    topic_ = DdeCreateStringHandleA(instance_, ConversationItems::Topic.data(), CP_WINANSI);
    // These handles live as long as the server. SendAdvise looks items up here, so an item missing
    // from this list is never advised.
    for (const char* name : {"shua", "ddd", "sss"})
        itemHandles_[name] = DdeCreateStringHandleA(instance_, name, CP_WINANSI);
    WNDCLASSW wc{};
    wc.lpfnWndProc = &DdemlServer::PendingProcedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = PendingClass;
    RegisterClassW(&wc);
    pendingWindow_ = CreateWindowExW(0, PendingClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    // Messages sent while the window is being created arrive before this pointer is set, so
    // PendingProcedure has to cope with null.
    if (pendingWindow_) SetWindowLongPtrW(pendingWindow_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // The new value is ignored, because XTYP_ADVREQ fetches it again when the advise goes out.
    // Within a transaction only the name is kept, so an item changed three times before the
    // message is handled is advised once; the surplus messages find pending_ empty.
    items_.SetAdviseSink([this](const std::string& item, const std::string&) {
        if (inTransaction_ && pendingWindow_) {
            pending_.insert(item);
            PostMessageW(pendingWindow_, SendPendingMessage, 0, 0);
        } else {
            SendAdvise(item);
        }
    });
}

DdemlServer::~DdemlServer()
{
    items_.SetAdviseSink({});
    // Destroying the window also discards messages still posted to it, so SendPending cannot run
    // once the handles below are freed.
    if (pendingWindow_) DestroyWindow(pendingWindow_);
    Unregister();
    if (instance_) {
        // The string handles belong to the library instance and have to be freed before it is
        // uninitialized.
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

HDDEDATA CALLBACK DdemlServer::Callback(UINT type, UINT format, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA data, ULONG_PTR,
                                        ULONG_PTR)
{
    if (!server) return nullptr;
    // A depth and not a flag, so that a nested callback does not end the outer transaction early.
    // The destructor lowers it on exceptions as well.
    struct InTransaction {
        int& depth;
        explicit InTransaction(int& d) : depth(d) { ++depth; }
        ~InTransaction() { --depth; }
    } inTransaction(server->inTransaction_);
    // Exceptions end here, as they must not travel through the library's own frames.
    try {
        return server->Transaction(type, format, hsz1, hsz2, data);
    } catch (const std::exception& e) {
        server->log_.Error(Unit, std::string("a DDE transaction failed: ") + e.what());
    } catch (...) {
        server->log_.Error(Unit, "a DDE transaction failed");
    }
    // Pokes and executes are answered with an explicit refusal; for the other types null already
    // means no data or not accepted.
    return (type == XTYP_POKE || type == XTYP_EXECUTE) ? reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED) : nullptr;
}

HDDEDATA DdemlServer::Transaction(UINT type, UINT format, HSZ hsz1, HSZ hsz2, HDDEDATA data)
{
    const auto flag = [](bool processed) {
        return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(processed ? DDE_FACK : DDE_FNOTPROCESSED));
    };
    switch (type) {
    case XTYP_CONNECT:
        // hsz1 is the topic, hsz2 the service.
        return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(items_.KnowsTopic(Text(hsz1)) ? TRUE : FALSE));
    // Null offers no service and topic pairs, so a client has to name a topic to connect.
    case XTYP_WILDCONNECT: return nullptr;
    case XTYP_POKE: {
        const std::string topic = Text(hsz1), item = Text(hsz2), formatName = FormatName(format);
        std::string bytes;
        if (data) {
            // Asked without a buffer, DdeGetData returns only the size. A poke without data leaves
            // the text empty and still goes to the items.
            const DWORD n = DdeGetData(data, nullptr, 0, 0);
            bytes.resize(n);
            if (n) DdeGetData(data, reinterpret_cast<LPBYTE>(bytes.data()), n, 0);
        }
        // The text ends at its first NUL, before the code page turns it into UTF-8.
        bytes = bytes.substr(0, bytes.find('\0'));
        const bool done = items_.Poke(topic, item, formatName, Utf8FromAnsi(bytes)) == DdeResult::Processed;
        if (!done) log_.Warning(Unit, "poke of " + topic + "/" + item + " in " + formatName + " not processed");
        return flag(done);
    }
    case XTYP_REQUEST: {
        const std::string topic = Text(hsz1);
        HDDEDATA answer = Answer(topic, hsz2, format);
        if (!answer)
            log_.Warning(Unit,
                         "request of " + topic + "/" + Text(hsz2) + " in " + FormatName(format) + " not processed");
        return answer;
    }
    // Raised by DdePostAdvise for linked items, so clients receive the value as it is at this
    // moment, not as it was when the change was noted.
    case XTYP_ADVREQ: return Answer(Text(hsz1), hsz2, format);
    case XTYP_ADVSTART: {
        const bool ok = items_.CanAdvise(Text(hsz1), Text(hsz2), FormatName(format)) == DdeResult::Processed;
        return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(ok ? TRUE : FALSE));
    }
    // The library keeps the list of links itself, so there is nothing to release.
    case XTYP_ADVSTOP: return nullptr;
    case XTYP_EXECUTE: return flag(items_.Execute(Text(hsz1)) == DdeResult::Processed);
    default: return nullptr;
    }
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

LRESULT CALLBACK DdemlServer::PendingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<DdemlServer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && message == SendPendingMessage) {
        self->SendPending();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void DdemlServer::SendPending()
{
    // Emptied before sending, so that names added while these go out are kept for the next
    // message.
    const std::set<std::string> items = std::move(pending_);
    pending_.clear();
    for (const auto& item : items)
        SendAdvise(item);
}

void DdemlServer::SendAdvise(const std::string& item)
{
    const auto it = itemHandles_.find(item);
    // An item without a handle is passed over without a log entry.
    if (!instance_ || it == itemHandles_.end()) return;
    if (!DdePostAdvise(instance_, topic_, it->second))
        log_.Warning(Unit,
                     "advise of " + item + " not sent (error " + std::to_string(DdeGetLastError(instance_)) + ")");
}

}  // namespace driftsort
