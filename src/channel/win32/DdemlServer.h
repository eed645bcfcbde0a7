#pragma once
#include <windows.h>
// windows.h first: ddeml.h relies on its types.
#include <ddeml.h>

#include <map>
#include <set>
#include <string>

namespace driftsort {

class ConversationItems;
class Log;

// Serves the conversation items through the DDE management library, on the
// thread that creates it; its message loop carries the transactions.
class DdemlServer {
public:
    DdemlServer(ConversationItems& items, Log& log);
    // Drops the advise sink it gave the items, which may outlive it.
    ~DdemlServer();
    DdemlServer(const DdemlServer&) = delete;
    DdemlServer& operator=(const DdemlServer&) = delete;

    // Registers the service name (UTF-8); false (logged) on failure.
    bool Register(const std::string& service);
    void Unregister();

private:
    static HDDEDATA CALLBACK Callback(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                                      ULONG_PTR data1, ULONG_PTR data2);
    HDDEDATA Transaction(UINT type, UINT format, HSZ hsz1, HSZ hsz2, HDDEDATA data);
    HDDEDATA Answer(const std::string& topic, HSZ item, UINT format);
    std::string Text(HSZ hsz) const;
    void SendAdvise(const std::string& item);
    void SendPending();
    static LRESULT CALLBACK PendingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    ConversationItems& items_;
    Log& log_;
    DWORD instance_ = 0;
    HSZ service_ = nullptr;
    HSZ topic_ = nullptr;
    std::map<std::string, HSZ> itemHandles_;
    // A change made while a client's transaction is served is advised once
    // that transaction is over: the client that poked receives it then too.
    int inTransaction_ = 0;
    std::set<std::string> pending_;
    HWND pendingWindow_ = nullptr;
};

}  // namespace driftsort
