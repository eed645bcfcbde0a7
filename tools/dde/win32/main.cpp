// A command-line client of the conversation channel over DDE, for people and scripts.
#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "DdemlClient.h"
#include "common/win32/AnsiText.h"

namespace {

void Usage()
{
    // Standard error keeps the help out of output that a script captures.
    std::fputs(
        "usage: driftsort-dde [--service NAME] [--topic TOPIC] [--format FORMAT] COMMAND\n"
        "  poke ITEM DATA        set an item (shua, ddd, sss)\n"
        "  poke ITEM --file FILE set an item to a file's text (- reads standard input)\n"
        "  request ITEM          print an item's lines\n"
        "  execute COMMAND       send an execute to the topic\n"
        "  advise ITEM [--count N] [--timeout SECONDS]\n"
        "                        print each update of an item until N updates or the time-out\n"
        "service defaults to DriftSort, topic to ff, format to CF_TEXT\n",
        stderr);
}

// Returns 1 for a failed operation, so callers can return it directly; a wrong command line ends
// with 2.
int Fail(const std::string& error)
{
    std::fprintf(stderr, "driftsort-dde: %s\n", error.c_str());
    return 1;
}

// A value past the command line's 32,767 characters comes from a file or standard input.
std::optional<std::string> ReadData(const std::string& file)
{
    // In text mode the runtime would turn CR LF into LF and take a Ctrl+Z as the end of the input.
    if (file == "-") _setmode(_fileno(stdin), _O_BINARY);
    // Opened by its wide name, so a path with characters outside the ANSI code page works too.
    std::FILE* in = file == "-" ? stdin : _wfopen(driftsort::WideFromUtf8(file).c_str(), L"rb");
    if (!in) return std::nullopt;
    std::string data;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        data.append(buffer, n);
    // fread returns 0 at the end and on an error alike; ferror tells them apart and must be asked
    // before the stream is closed.
    const bool failed = std::ferror(in) != 0;
    if (in != stdin) std::fclose(in);
    if (failed) return std::nullopt;
    return data;
}

void Print(const std::string& text)
{
    // Written by length and without an added line end, then flushed so that a reader on a pipe
    // gets each update as it comes.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main()
{
    // The lines keep their CR LF as they came; text mode would add a CR.
    _setmode(_fileno(stdout), _O_BINARY);
    const std::vector<std::string> args = driftsort::Utf8Arguments();
    std::string service = "DriftSort", topic = "ff", format = "CF_TEXT";
    // Any negative count means no limit, since the advise loop runs until left is exactly 0. A
    // count of 0 ends it before the first wait.
    int count = -1;
    double timeout = -1;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Returns the next word and moves i past it: after "--count 3" at index 0 the loop goes on
        // at index 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) {
                Usage();
                std::exit(2);
            }
            return args[++i];
        };
        if (a == "--service")
            service = value();
        else if (a == "--topic")
            topic = value();
        else if (a == "--format")
            format = value();
        else if (a == "--count")
            count = std::atoi(value().c_str());
        else if (a == "--timeout")
            timeout = std::atof(value().c_str());
        else if (a == "-h" || a == "--help") {
            Usage();
            return 0;
        } else
            rest.push_back(a);
    }
    if (rest.empty()) {
        Usage();
        return 2;
    }
    // A copy, because the erase below would invalidate a reference to the first element.
    const std::string verb = rest.front();
    rest.erase(rest.begin());
    const UINT fmt = DdemlClient::FormatFromName(format);
    DdemlClient dde;
    std::string error;
    // The verb is checked after this, so with no service answering even an unknown verb ends with
    // 1 and not 2.
    if (!dde.Connect(service, topic, error)) return Fail(error);
    if (verb == "poke" && rest.size() == 2) return dde.Poke(rest[0], rest[1], fmt, error) ? 0 : Fail(error);
    if (verb == "poke" && rest.size() == 3 && rest[1] == "--file") {
        const auto data = ReadData(rest[2]);
        if (!data) return Fail("cannot read " + rest[2]);
        return dde.Poke(rest[0], *data, fmt, error) ? 0 : Fail(error);
    }
    if (verb == "request" && rest.size() == 1) {
        const auto text = dde.Request(rest[0], fmt, error);
        if (!text) return Fail(error);
        Print(*text);
        return 0;
    }
    if (verb == "execute" && rest.size() == 1) return dde.Execute(rest[0], error) ? 0 : Fail(error);
    if (verb == "advise" && rest.size() == 1) {
        const std::string item = rest[0];
        int left = count;
        // Set before StartAdvise so that the first update already finds it. The captured locals go
        // out of scope before dde does, but its destructor removes the conversation from the
        // callback's map before ending it.
        dde.OnAdvise([&](const std::string& updated, const std::string& text) {
            // DDE compares names without regard to case, so the item may come back spelled
            // differently from the command line.
            if (_stricmp(updated.c_str(), item.c_str()) != 0) return;
            Print(text);
            if (left > 0) --left;
        });
        if (!dde.StartAdvise(item, fmt, error)) return Fail(error);
        // Zero stands for no deadline. A time-out of 1.5 seconds adds 1500 ms to the tick count.
        const ULONGLONG end = timeout > 0 ? GetTickCount64() + static_cast<ULONGLONG>(timeout * 1000) : 0;
        // Waiting in slices of 50 ms lets the deadline be checked even when no message arrives.
        // Both ways out of the loop give exit code 0.
        while (left != 0 && (!end || GetTickCount64() < end))
            DdemlClient::Pump(50);
        return 0;
    }
    Usage();
    return 2;
}
