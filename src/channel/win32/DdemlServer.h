#pragma once
#include <windows.h>
// windows.h first: ddeml.h relies on its types.
#include <ddeml.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "channel/AdviseFlow.h"

namespace driftsort {

class ConversationItems;
class Log;

// Serves the conversation items through the DDE management library, on the
// thread that creates it; its message loop carries the transactions.
//
// Advise updates are posted to the client's window, whose queue keeps them
// until it takes them: their flow is bounded per conversation (AdviseFlow).
// Each update is posted to one conversation at a time (the library asks for
// its data per link, and is given it only for the one meant), and a client's
// window is asked with a sent message, answered once its thread handles
// messages again, which it does taking its posted updates in turn.
class DdemlServer : private AdvisePort {
public:
    DdemlServer(ConversationItems& items, Log& log);
    // Drops the advise sink it gave the items, which may outlive it.
    ~DdemlServer() override;
    DdemlServer(const DdemlServer&) = delete;
    DdemlServer& operator=(const DdemlServer&) = delete;

    // Registers the service name (UTF-8); false (logged) on failure.
    bool Register(const std::string& service);
    void Unregister();

private:
    struct Conversation {
        HCONV conv = nullptr;
        HWND partner = nullptr;  // the client's window
    };

    static HDDEDATA CALLBACK Callback(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                                      ULONG_PTR data1, ULONG_PTR data2);
    HDDEDATA Transaction(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data, ULONG_PTR data1);
    HDDEDATA Poke(UINT format, HSZ hsz1, HSZ hsz2, HDDEDATA data);
    HDDEDATA Answer(const std::string& topic, HSZ item, UINT format);
    std::string Text(HSZ hsz) const;
    std::string Holder(HCONV conv);
    void Forget(HCONV conv);
    void SendPending();
    void PingAnswered(std::uint64_t ping);
    void PingTimedOut(std::uint64_t ping);
    static LRESULT CALLBACK PendingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static void CALLBACK PingReply(HWND window, UINT message, ULONG_PTR ping, LRESULT result);

    std::int64_t Cost(const std::string& item) override;
    bool Send(const std::string& holder, const std::string& item) override;
    bool Ping(const std::string& holder, std::uint64_t ping) override;

    ConversationItems& items_;
    Log& log_;
    AdviseFlow flow_;
    DWORD instance_ = 0;
    HSZ service_ = nullptr;
    HSZ topic_ = nullptr;
    std::map<std::string, HSZ> itemHandles_;
    // A change made while a client's transaction is served is advised once
    // that transaction is over: the client that poked receives it then too.
    int inTransaction_ = 0;
    std::set<std::string> pending_;
    HWND pendingWindow_ = nullptr;
    std::map<std::string, Conversation> holders_;  // the conversations that hold links, by their name
    std::map<std::uint64_t, std::string> pings_;   // questions under way, each with its timer
    HCONV target_ = nullptr;                       // the one conversation an update is posted to
    bool served_ = false;
};

}  // namespace driftsort
