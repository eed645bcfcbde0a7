/*
 * Starts a process with its standard output on an anonymous pipe and collects what it writes.
 * Start builds the quoted command line and the pipe; Read and ReadAvailable then drain the pipe,
 * and Wait gives the exit code. The destructor ends a child that still runs and closes the
 * handles.
 */
#include "PipedChild.h"

#include "common/PathText.h"

namespace driftsort::test {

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
        // Backslashes are special only before a quote: one backslash and a quote become 1 * 2 + 1
        // = 3 backslashes and the quote, while a\b stays as it is.
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    // Doubled so that a trailing backslash does not escape the closing quote.
    out.append(slashes * 2, L'\\');
    return out + L"\"";
}

PipedChild::~PipedChild()
{
    if (process_.hProcess) {
        Terminate(1);
        WaitForSingleObject(process_.hProcess, 5000);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    if (readEnd_) CloseHandle(readEnd_);
}

bool PipedChild::Start(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::filesystem::path& folder)
{
    std::wstring commandLine = CommandLineArgument(program.wstring());
    for (const auto& a : args)
        commandLine += L" " + CommandLineArgument(PathFromUtf8(a).wstring());
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd_, &writeEnd, &inherit, 0)) return false;
    // CreatePipe made both ends inheritable; the child needs only the write end.
    SetHandleInformation(readEnd_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    const std::wstring in = folder.wstring();
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        in.empty() ? nullptr : in.c_str(), &startup, &process_);
    // While this copy stays open the pipe never reports its end, and Read would block after the
    // child has gone.
    CloseHandle(writeEnd);
    if (!started) process_ = {};
    return started != FALSE;
}

bool PipedChild::Read(std::string& out)
{
    char buffer[4096];
    DWORD got = 0;
    if (!readEnd_ || !ReadFile(readEnd_, buffer, sizeof buffer, &got, nullptr) || got == 0) return false;
    out.append(buffer, got);
    return true;
}

void PipedChild::ReadAvailable(std::string& out)
{
    DWORD available = 0;
    // Peeking first keeps Read from blocking on an empty pipe.
    while (readEnd_ && PeekNamedPipe(readEnd_, nullptr, 0, nullptr, &available, nullptr) && available && Read(out)) {
    }
}

bool PipedChild::Running() const
{
    return process_.hProcess && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
}

bool PipedChild::Terminate(UINT code) { return Running() && TerminateProcess(process_.hProcess, code); }

DWORD PipedChild::Wait(DWORD limitMs)
{
    DWORD code = STILL_ACTIVE;
    if (!process_.hProcess) return code;
    WaitForSingleObject(process_.hProcess, limitMs);
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
}

}  // namespace driftsort::test
