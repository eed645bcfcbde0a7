// The end-to-end suite's driver over DDE: the installed DriftSort.exe under
// Wine, the channel through the DDE management library, the windows as other
// Win32 programs find them by class, and a window of class TCoreForm in this
// process for the host.
#include <windows.h>

#include <map>
#include <memory>

#include "DdemlClient.h"
#include "PipedChild.h"
#include "ProgramDriver.h"
#include "WinProgram.h"
#include "common/PathText.h"
#include "common/win32/AnsiText.h"

namespace driftsort::test {

namespace {

// The client's names of the formats the suite uses, CF_BITMAP among them.
UINT Format(const std::string& name) { return name == "CF_BITMAP" ? CF_BITMAP : DdemlClient::FormatFromName(name); }

Answer Refused(const std::string& error)
{
    Answer a;
    a.error = error;
    a.notProcessed = error.find("not processed") != std::string::npos;
    return a;
}

HWND WindowOf(const std::string& windowClass) { return FindWindowA(windowClass.c_str(), nullptr); }

class DdeProgramDriver final : public ProgramDriver {
public:
    DdeProgramDriver(const Installation& inst, const std::string& exeName) : program_(inst, exeName)
    {
        ff_.OnAdvise([this](const std::string& item, const std::string& text) {
            updates_.push_back("ff/" + item + "=" + text);
        });
    }

    bool Start() override
    {
        std::string error;
        return program_.Start() && ff_.Connect(Service(), "ff", error);
    }
    bool Launch() override { return program_.Launch(); }
    bool Running() override { return program_.Running(); }
    bool WaitForExit(std::chrono::milliseconds limit) override { return program_.WaitForExit(limit); }
    int ExitCode() override { return static_cast<int>(program_.ExitCode()); }
    // A program of the Windows subsystem writes to no console.
    std::optional<std::string> ErrorOutput() override { return std::nullopt; }

    Answer Poke(const std::string& item, const std::string& text, const std::string& topic,
                const std::string& format) override
    {
        std::string error;
        DdemlClient* c = Conversation(topic, error);
        if (!c) return Refused(error);
        if (!c->Poke(item, text, Format(format), error)) return Refused(error);
        Answer a;
        a.ok = true;
        return a;
    }
    Answer Request(const std::string& item, const std::string& topic, const std::string& format) override
    {
        std::string error;
        DdemlClient* c = Conversation(topic + RequestsOnly, error);
        if (!c) return Refused(error);
        const auto text = c->Request(item, Format(format), error);
        if (!text) return Refused(error);
        Answer a;
        a.ok = true;
        a.text = *text;
        return a;
    }
    Answer Execute(const std::string& topic, const std::string& command) override
    {
        std::string error;
        DdemlClient* c = Conversation(topic, error);
        if (!c) return Refused(error);
        if (!c->Execute(command, error)) return Refused(error);
        Answer a;
        a.ok = true;
        return a;
    }
    Answer StartAdvise(const std::string& item, const std::string& format) override
    {
        std::string error;
        Answer a;
        a.ok = ff_.StartAdvise(item, Format(format), error);
        a.error = error;
        return a;
    }
    Answer StopAdvise(const std::string& item) override
    {
        std::string error;
        Answer a;
        a.ok = ff_.StopAdvise(item, CF_TEXT, error);
        a.error = error;
        return a;
    }
    std::vector<std::string> Updates() override { return updates_; }

    bool WindowVisible(const std::string& windowClass) override
    {
        HWND w = WindowOf(windowClass);
        return w && IsWindowVisible(w);
    }
    std::string WindowText(const std::string& windowClass) override
    {
        wchar_t text[256] = {};
        GetWindowTextW(WindowOf(windowClass), text, 256);
        return Utf8FromWide(text);
    }
    std::string WindowIdentity(const std::string& windowClass) override
    {
        return std::to_string(reinterpret_cast<std::uintptr_t>(WindowOf(windowClass)));
    }
    // The second start raises the first's window itself: the first learns nothing.
    std::optional<std::size_t> TimesBroughtForward() override { return std::nullopt; }
    bool CopyData(const std::string& windowClass, std::uint64_t dwData, const std::string& bytes) override
    {
        HWND w = WindowOf(windowClass);
        if (!w) return false;
        std::string block = bytes;
        COPYDATASTRUCT data{static_cast<ULONG_PTR>(dwData), static_cast<DWORD>(block.size()), block.data()};
        DWORD_PTR result = 0;
        return SendMessageTimeoutW(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 10000, &result) !=
               0;
    }

private:
    std::string Service() const { return Utf8FromPath(program_.Executable().stem()); }
    // The client makes its conversation anew after a request (Wine's library
    // leaves an acknowledgement behind that the next transaction would take
    // for its own), which would drop ff's advise links: requests go through
    // conversations of their own.
    static constexpr const char* RequestsOnly = "\n";

    // The conversation on a topic, ff's kept from the start; a topic the
    // program refuses makes none.
    DdemlClient* Conversation(const std::string& key, std::string& error)
    {
        if (key == "ff") return &ff_;
        auto& c = others_[key];
        if (!c) {
            c = std::make_unique<DdemlClient>();
            if (!c->Connect(Service(), key.substr(0, key.find('\n')), error)) {
                others_.erase(key);
                // The server refuses a topic it does not offer by refusing the conversation.
                error += " (not processed)";
                return nullptr;
            }
        }
        return c.get();
    }

    WinProgram program_;
    DdemlClient ff_;
    std::map<std::string, std::unique_ptr<DdemlClient>> others_;
    std::vector<std::string> updates_;
};

// Stands in for the host's core window, class TCoreForm: records the titles
// it is given and the messages it is sent.
class HostCoreWindow final : public HostWindow {
public:
    HostCoreWindow()
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &HostCoreWindow::Procedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TCoreForm";
        RegisterClassW(&wc);
        window_ = CreateWindowExW(0, L"TCoreForm", L"Ostervane core", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                  nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~HostCoreWindow() override { DestroyWindow(window_); }

    std::vector<HostMessage> Messages() override { return messages_; }
    std::vector<std::string> Titles() override { return titles_; }
    void RefuseTitles() override { refuse_ = true; }
    std::int64_t NowMs() override { return static_cast<std::int64_t>(GetTickCount64()); }

private:
    static LRESULT CALLBACK Procedure(HWND w, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<HostCoreWindow*>(GetWindowLongPtrW(w, GWLP_USERDATA));
        if (self && msg == WM_SETTEXT) {
            // A text from an A function arrives converted; W is what the window holds.
            if (self->refuse_) return FALSE;
            self->titles_.push_back(Utf8FromWide(reinterpret_cast<const wchar_t*>(lParam)));
        } else if (self && msg >= WM_APP && msg <= 0xBFFF) {
            wchar_t title[256] = {};
            GetWindowTextW(w, title, 256);
            self->messages_.push_back({msg, wParam, static_cast<std::int64_t>(lParam), Utf8FromWide(title),
                                       static_cast<std::int64_t>(GetTickCount64())});
            return 77;
        }
        return DefWindowProcW(w, msg, wParam, lParam);
    }

    HWND window_ = nullptr;
    bool refuse_ = false;
    std::vector<std::string> titles_;
    std::vector<HostMessage> messages_;
};

class DdeTool final : public RunningTool {
public:
    DdeTool(const std::filesystem::path& program, const std::vector<std::string>& args)
    {
        child_.Start(program, args, program.parent_path());
    }
    bool Finished() override
    {
        child_.ReadAvailable(out_);
        return !child_.Running();
    }
    std::string Output() override
    {
        child_.ReadAvailable(out_);
        return out_;
    }
    int ExitCode() override { return static_cast<int>(child_.Wait(5000)); }

private:
    PipedChild child_;
    std::string out_;
};

class DdeStation final : public Station {
public:
    Installation& Inst() override { return inst_; }
    std::unique_ptr<ProgramDriver> Program(const std::string& name) override
    {
        return std::make_unique<DdeProgramDriver>(inst_, name + ".exe");
    }
    std::unique_ptr<HostWindow> Host() override { return std::make_unique<HostCoreWindow>(); }
    ToolRun Tool(const std::string& name, const std::vector<std::string>& args,
                 std::chrono::milliseconds limit) override
    {
        return RunTool(inst_.File(name + ".exe"), args, limit);
    }
    std::unique_ptr<RunningTool> StartTool(const std::string& name, const std::vector<std::string>& args) override
    {
        return std::make_unique<DdeTool>(inst_.File(name + ".exe"), args);
    }
    // CF_TEXT is in the system's code page.
    std::size_t SentBytes(const std::string& text) override { return AnsiFromUtf8(text).size(); }
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) override
    {
        return test::WaitFor(done, limit);
    }
    void Pump(std::chrono::milliseconds time) override
    {
        test::WaitFor([] { return false; }, time);
    }

private:
    Installation inst_;
};

}  // namespace

std::unique_ptr<Station> MakeStation() { return std::make_unique<DdeStation>(); }

}  // namespace driftsort::test
