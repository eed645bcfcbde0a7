// Helper processes of the store's tests on Windows: there is no POSIX shell,
// and a kill is TerminateProcess, which ends a process as abruptly.
#include <windows.h>

#include "StoreTestSupport.h"

namespace driftsort::test {

RunResult Run(const std::string& command, const std::filesystem::path&)
{
    // Reached only by a test that forgot to skip without a POSIX shell.
    ADD_FAILURE() << "no POSIX shell to run: " << command;
    return {};
}

namespace {

// Quotes arg so that the usual Windows argument parsing gives it back unchanged. An empty argument
// needs the quotes too, or it would vanish from the command line.
std::wstring CommandLineArgument(const std::wstring& arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        // Backslashes are special only in front of a quote: there the run is doubled and one more
        // escapes the quote, so one backslash and a quote become three backslashes and a quote.
        // Before other characters the run stays as it is.
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    // A trailing run stands before the closing quote, so it is doubled to keep that quote from
    // being escaped.
    out.append(slashes * 2, L'\\');
    return out + L"\"";
}

}  // namespace

std::filesystem::path HelperProgram(const std::string& name)
{
    return std::string(DRIFTSORT_TEST_HELPERS_DIR) + "/" + name + ".exe";
}

// Returns the lines printed before "done"; killed is true only if this function ended the process.
std::vector<std::string> RunUntilDoneThenKill(const std::filesystem::path& program,
                                              const std::vector<std::string>& args, bool& killed)
{
    killed = false;
    std::wstring commandLine = CommandLineArgument(program.wstring());
    for (const auto& a : args)
        commandLine += L" " + CommandLineArgument(std::filesystem::u8path(a).wstring());

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return {"pipe failed"};
    // The pipe was made inheritable for the child's output; the child must not inherit the reading
    // end as well.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    // While this copy of the writing end is open, ReadFile would not report the end of output
    // after the child exits.
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return {"spawn failed"};
    }
    std::vector<std::string> lines;
    std::string pending;
    char buf[256];
    DWORD n = 0;
    bool done = false;
    while (!done && ReadFile(readEnd, buf, sizeof buf, &n, nullptr) && n > 0) {
        pending.append(buf, n);
        // A read may end inside a line, so the unfinished rest waits in pending for the next one.
        for (std::size_t end; !done && (end = pending.find('\n')) != std::string::npos;) {
            std::string text = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!text.empty() && text.back() == '\r') text.pop_back();
            if (text == "done")
                done = true;
            else
                lines.push_back(text);
        }
    }
    killed = WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT && TerminateProcess(process.hProcess, 137);
    // TerminateProcess returns before the process is gone; the wait makes sure it is.
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(readEnd);
    return lines;
}

}  // namespace driftsort::test
