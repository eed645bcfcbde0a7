/*
 * Gives a test its own copy of an installed program, runs the program and its command line tools
 * there, and reads back what they print or log. The copy is made in a temporary folder and removed
 * with its object, so it has to be declared before the program that runs in it: the program is
 * then ended first. DDE requests and result listings go through the installation's own tools,
 * whose output comes back over a pipe. Waiting is done by polling with messages pumped in between,
 * so that the calling thread can still serve DDE windows.
 */
#include "WinProgram.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "DdemlClient.h"
#include "common/PathText.h"
#include "common/win32/AnsiText.h"

namespace fs = std::filesystem;

namespace driftsort::test {

std::wstring Wide(const std::string& utf8) { return WideFromUtf8(utf8); }

namespace {

// Gives an empty path if the variable is unset or empty; the constructor below turns that into an
// exception. "/opt/x" becomes "Z:/opt/x".
fs::path SourceInstallation()
{
    const char* env = std::getenv("DRIFTSORT_WIN_INSTALL");
    if (!env || !*env) return {};
    std::string text = env;
    // A path of the Linux side is on drive Z: here.
    if (text.front() == '/') text = "Z:" + text;
    return PathFromUtf8(text);
}

std::wstring Quoted(const std::wstring& arg)
{
    std::wstring out = L"\"";
    int slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        out.append(static_cast<std::size_t>(c == L'"' ? slashes * 2 + 1 : slashes), L'\\');
        slashes = 0;
        out += c;
    }
    out.append(static_cast<std::size_t>(slashes * 2), L'\\');
    return out + L"\"";
}

}  // namespace

WinInstallation::WinInstallation()
{
    const fs::path source = SourceInstallation();
    if (source.empty() || !fs::exists(source / "DriftSort.exe"))
        throw std::runtime_error("DRIFTSORT_WIN_INSTALL does not name a Windows installation (./x install-windows)");
    // The process id keeps test processes apart, the counter the copies within one process. A
    // folder left by an earlier process with the same id is cleared first.
    static std::atomic<int> counter{0};
    folder_ = fs::temp_directory_path() /
              ("driftsort-e2e-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++));
    fs::remove_all(folder_);
    // File by file: MinGW's recursive copy does not make the folders.
    fs::create_directories(folder_);
    // The iterator gives a folder before its contents, so the target folder exists when a file is
    // copied.
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        const fs::path to = folder_ / fs::relative(entry.path(), source);
        if (entry.is_directory())
            fs::create_directories(to);
        else
            fs::copy_file(entry.path(), to);
    }
    // Log() must show only what this copy's program wrote, not lines copied from the source.
    fs::remove(folder_ / "driftsort.log");
}

WinInstallation::~WinInstallation()
{
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

std::string WinInstallation::Log() const
{
    std::ifstream in(folder_ / "driftsort.log", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The condition is tried at least once, even with a limit of zero.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(limit.count());
    while (!done()) {
        if (GetTickCount64() > end) return false;
        DdemlClient::Pump(10);
    }
    return true;
}

ToolRun RunTool(const fs::path& program, const std::vector<std::string>& args, std::chrono::milliseconds limit)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) throw std::runtime_error("no pipe");
    // The tool inherits only the writing end of this pipe.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    std::wstring commandLine = Quoted(program.wstring());
    for (const auto& a : args)
        commandLine += L" " + Quoted(Wide(a));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    ToolRun run;
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        program.parent_path().wstring().c_str(), &startup, &process)) {
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        run.out = "cannot start " + Utf8FromPath(program);
        return run;
    }
    // While this process held a writing end, the pipe would not count as closed after the tool's
    // exit.
    CloseHandle(writeEnd);
    // The pipe is read while the tool runs, and messages are handled meanwhile.
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(limit.count());
    char buffer[4096];
    for (;;) {
        DWORD available = 0;
        // ReadFile would block on an empty pipe, so the loop looks first and reads only when
        // something is there.
        if (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available) {
            DWORD got = 0;
            if (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got) run.out.append(buffer, got);
            continue;
        }
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
            // The tool may have written between the look above and its exit; that rest is fetched
            // here.
            DWORD got = 0;
            while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available &&
                   ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got)
                run.out.append(buffer, got);
            break;
        }
        if (GetTickCount64() > end) {
            TerminateProcess(process.hProcess, 99);
            break;
        }
        DdemlClient::Pump(5);
    }
    DWORD code = 0;
    // TerminateProcess returns before the process has ended, so the exit code is read only after
    // this wait. A tool stopped at the limit gives 99 and the output read so far.
    WaitForSingleObject(process.hProcess, 5000);
    GetExitCodeProcess(process.hProcess, &code);
    run.exitCode = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(readEnd);
    return run;
}

// Another name gets a copy of DriftSort.exe; Start then looks for a DDE service of that name.
WinProgram::WinProgram(const WinInstallation& inst, const std::string& exeName)
    : exe_(inst.File(exeName)), folder_(inst.Folder())
{
    if (exeName != "DriftSort.exe" && !fs::exists(exe_)) fs::copy_file(inst.File("DriftSort.exe"), exe_);
}

WinProgram::~WinProgram()
{
    if (process_.hProcess) {
        if (Running()) {
            TerminateProcess(process_.hProcess, 1);
            WaitForSingleObject(process_.hProcess, 5000);
        }
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
}

// CreateProcessW may write to its command line, hence the modifiable string.
bool WinProgram::Launch()
{
    std::wstring commandLine = Quoted(exe_.wstring());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    return CreateProcessW(exe_.wstring().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          folder_.wstring().c_str(), &startup, &process_) != FALSE;
}

// The wait also ends when the program exits early, which saves the full 20 seconds; the last
// Running() turns that case into false.
bool WinProgram::Start()
{
    if (!Launch()) return false;
    const std::string service = Utf8FromPath(exe_.stem());
    return WaitFor(
               [&] {
                   if (!Running()) return true;
                   DdemlClient probe;
                   std::string error;
                   return probe.Connect(service, "ff", error);
               },
               std::chrono::seconds(20)) &&
           Running();
}

bool WinProgram::Running() const
{
    return process_.hProcess && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
}

bool WinProgram::WaitForExit(std::chrono::milliseconds limit)
{
    return WaitFor([&] { return !Running(); }, limit);
}

// Gives STILL_ACTIVE both while the program runs and when it was not started.
DWORD WinProgram::ExitCode() const
{
    DWORD code = STILL_ACTIVE;
    if (process_.hProcess) GetExitCodeProcess(process_.hProcess, &code);
    return code;
}

ToolRun WinProgram::Dde(const std::vector<std::string>& args) const
{
    return RunTool(folder_ / "driftsort-dde.exe", args, std::chrono::seconds(20));
}

// Only the first line of the answer; without a CR LF, npos makes substr return the whole output.
std::string WinProgram::Item(const std::string& item) const
{
    const auto run = Dde({"request", item});
    return run.out.substr(0, run.out.find("\r\n"));
}

// Knows no quoting. "a,,b" gives three fields, and an empty line gives one empty field.
std::vector<std::string> SplitCsvLine(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    for (char c : line) {
        if (c == ',') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    fields.push_back(field);
    return fields;
}

std::map<int, std::vector<std::string>> Results(const WinInstallation& inst, const std::vector<std::string>& args)
{
    std::vector<std::string> all = args;
    all.push_back(Utf8FromPath(inst.Folder()));
    const auto run = RunTool(inst.File("driftsort-results.exe"), all);
    std::map<int, std::vector<std::string>> rows;
    std::istringstream in(run.out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "h,a,b,c,cz1,cz2,jy\r");
    while (std::getline(in, line)) {
        // Each line ends in exactly one CR LF; a second CR would stay in the last field.
        if (line.empty() || line.back() != '\r') {
            ADD_FAILURE() << "a line of driftsort-results.exe does not end in CR LF: " << line;
            continue;
        }
        line.pop_back();
        auto f = SplitCsvLine(line);
        // Keyed by h; a line with another number of fields or without h is left out, so callers
        // check the row count.
        if (f.size() == 7 && !f[0].empty()) rows[std::stoi(f[0])] = f;
    }
    return rows;
}

}  // namespace driftsort::test
