#pragma once
// What the end-to-end suite asks of a platform: its installed program started
// as its own process, the platform's channel client (the session bus on
// Linux, DDE on Windows), the program's windows as other programs see them, a
// stand-in for the host's core window, and the installation's tools. Each
// platform implements it once; the suite's cases are written against it
// alone, so a new platform inherits them all by writing its driver.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Installation.h"

namespace driftsort::test {

// What a channel call answered.
struct Answer {
    bool ok = false;            // taken
    bool notProcessed = false;  // refused by the program as not processed
    std::string text;           // what a request answered, as UTF-8
    std::string error;          // what went wrong, for the failure message
};

using ToolRun = CommandRun;

// A tool of the installation that runs while the test goes on; ended by
// force, if it still runs, when this goes.
class RunningTool {
public:
    virtual ~RunningTool() = default;
    virtual bool Finished() = 0;
    virtual std::string Output() = 0;  // what it printed so far
    virtual int ExitCode() = 0;        // once finished
};

// A message the host's core window was sent, and its title at that moment.
struct HostMessage {
    std::uint32_t msg;
    std::uint64_t wParam;
    std::int64_t lParam;
    std::string titleWhenSent;
    std::int64_t atMs;  // on the host's clock
};

// Stands in for the host's core window, TCoreForm: records what the program does to it.
class HostWindow {
public:
    virtual ~HostWindow() = default;
    virtual std::vector<HostMessage> Messages() = 0;
    virtual std::vector<std::string> Titles() = 0;  // every title it was given
    virtual void RefuseTitles() = 0;                // a title it is given fails
    virtual std::int64_t NowMs() = 0;
};

// The installed program, started as its own process, with a channel client
// of this test.
class ProgramDriver {
public:
    virtual ~ProgramDriver() = default;

    virtual bool Start() = 0;   // true once the channel answers
    virtual bool Launch() = 0;  // only starts the process
    // True once the start-up sequence has run: the channel answers its first
    // call only then.
    bool StartedUp() { return Start() && Request("shua").ok; }
    virtual bool Running() = 0;
    virtual bool WaitForExit(std::chrono::milliseconds limit = std::chrono::seconds(15)) = 0;
    virtual int ExitCode() = 0;  // once ended by itself; -1 when it crashed or was killed
    // What the program wrote to its standard error, where the platform keeps it.
    virtual std::optional<std::string> ErrorOutput() = 0;

    virtual Answer Poke(const std::string& item, const std::string& text, const std::string& topic = "ff",
                        const std::string& format = "CF_TEXT") = 0;
    virtual Answer Request(const std::string& item, const std::string& topic = "ff",
                           const std::string& format = "CF_TEXT") = 0;
    virtual Answer Execute(const std::string& topic, const std::string& command) = 0;
    // Every update of a linked item is kept, as "topic/item=data".
    virtual Answer StartAdvise(const std::string& item, const std::string& format = "CF_TEXT") = 0;
    virtual Answer StopAdvise(const std::string& item) = 0;
    virtual std::vector<std::string> Updates() = 0;
    // The first line of the item, or the error in <>.
    std::string Item(const std::string& item)
    {
        const Answer a = Request(item);
        return a.ok ? a.text.substr(0, a.text.find("\r\n")) : "<" + a.error + ">";
    }

    // The program's top-level windows by class, TForm1 and TApplication.
    virtual bool WindowVisible(const std::string& windowClass) = 0;
    virtual std::string WindowText(const std::string& windowClass) = 0;
    // Which window answers for the class: the same text while it is the same window.
    virtual std::string WindowIdentity(const std::string& windowClass) = 0;
    // How often a second start brought this instance forward, where the
    // instance learns of it; none where the second start acts on its window alone.
    virtual std::optional<std::size_t> TimesBroughtForward() = 0;
    // WM_COPYDATA with these bytes; true when the window took the message.
    virtual bool CopyData(const std::string& windowClass, std::uint64_t dwData, const std::string& bytes) = 0;
};

// A copy of the installation, and the session the program runs in.
class Station {
public:
    virtual ~Station() = default;
    virtual Installation& Inst() = 0;
    // The installed program; another name makes a copy of it under that name
    // (without the platform's extension).
    virtual std::unique_ptr<ProgramDriver> Program(const std::string& name = "DriftSort") = 0;
    virtual std::unique_ptr<HostWindow> Host() = 0;
    // A tool of the installation by its name without the platform's extension.
    virtual ToolRun Tool(const std::string& name, const std::vector<std::string>& args,
                         std::chrono::milliseconds limit = std::chrono::seconds(60)) = 0;
    virtual std::unique_ptr<RunningTool> StartTool(const std::string& name, const std::vector<std::string>& args) = 0;
    // How many bytes the channel client sends for this text (the wire's encoding).
    virtual std::size_t SentBytes(const std::string& text) = 0;
    // Handles what the test's own windows and clients are sent, until done() or the time is up.
    virtual bool WaitFor(const std::function<bool()>& done,
                         std::chrono::milliseconds limit = std::chrono::seconds(10)) = 0;
    virtual void Pump(std::chrono::milliseconds time) = 0;
};

std::unique_ptr<Station> MakeStation();

}  // namespace driftsort::test
