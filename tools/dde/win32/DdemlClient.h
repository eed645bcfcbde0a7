#pragma once
#include <windows.h>
// windows.h first: ddeml.h relies on its types.
#include <ddeml.h>

#include <functional>
#include <optional>
#include <string>

// One DDE conversation with a service and topic, as a client: the texts are
// UTF-8 here and CF_TEXT in the code page on the wire. Advise data arrives
// while the owning thread pumps messages (Pump). Several may live at once.
class DdemlClient {
public:
    DdemlClient();
    ~DdemlClient();
    DdemlClient(const DdemlClient&) = delete;
    DdemlClient& operator=(const DdemlClient&) = delete;

    // False with the error text when the service does not answer on the topic.
    bool Connect(const std::string& service, const std::string& topic, std::string& error);
    void Disconnect();

    // Poke of text as given (no NUL is added beyond the terminating one).
    bool Poke(const std::string& item, const std::string& text, UINT format, std::string& error);
    // Poke of raw bytes, for the cases a client may send.
    bool PokeBytes(const std::string& item, const std::string& bytes, UINT format, std::string& error);
    std::optional<std::string> Request(const std::string& item, UINT format, std::string& error);
    // The data as it came, terminating NUL included.
    std::optional<std::string> RequestBytes(const std::string& item, UINT format, std::string& error);
    bool Execute(const std::string& command, std::string& error);
    bool StartAdvise(const std::string& item, UINT format, std::string& error);
    bool StopAdvise(const std::string& item, UINT format, std::string& error);

    // Called with the item and its text for every advise update.
    void OnAdvise(std::function<void(const std::string& item, const std::string& text)> sink)
    {
        sink_ = std::move(sink);
    }
    // Handles the messages that are there, waiting at most timeoutMs for one.
    static void Pump(DWORD timeoutMs);

    // CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT, a number or a registered name.
    static UINT FormatFromName(const std::string& name);

private:
    static HDDEDATA CALLBACK Callback(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                                      ULONG_PTR data1, ULONG_PTR data2);
    HSZ Handle(const std::string& text);
    std::string Text(HSZ hsz) const;
    std::string LastError() const;

    HCONV Open();  // a new conversation with the service and topic of Connect
    void Renew();

    DWORD instance_ = 0;
    HCONV conv_ = nullptr;
    std::string service_, topic_;
    int links_ = 0;  // advise links held on the conversation
    std::function<void(const std::string&, const std::string&)> sink_;
};
