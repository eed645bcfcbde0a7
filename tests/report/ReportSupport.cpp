/*
 * Runs external programs through the shell and turns what they leave behind into values a test can
 * compare. Office conversions go through Convert, which records a test failure and lets its
 * callers return an empty list; Recalculated then splits CSV files into cells, and XlsxLayout
 * hands the converted file to a script. FixtureTemplate keeps its result on disk between calls and
 * rebuilds it by file time. The process helpers work from /proc and meet in the pid: a script
 * writes it, ReadPid reads it and ProcessAlive judges it.
 */
#include "ReportSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "ChildProcess.h"
#include "DataPassword.h"
#include "reports/uno/OfficeSettings.h"

namespace driftsort::test {

namespace fs = std::filesystem;

namespace {
fs::path FixtureFolder() { return DRIFTSORT_REPORT_FIXTURE; }

std::string Run(const std::string& command, int& status)
{
    const CommandRun run = RunShell(command);
    status = run.exitCode;
    return run.out;
}
// A path as one argument of a shell command.
std::string Quoted(const fs::path& p)
{
    std::string q = "'";
    // Between single quotes the shell takes all characters literally but the quote itself, so a
    // quote ends the string, adds an escaped one and opens the string again: a'b becomes 'a'\''b'.
    for (char c : p.string())
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The office's conversion of file into folder; false (and a failure) when it made nothing.
bool Convert(const fs::path& file, const std::string& to, const fs::path& profile, const fs::path& folder,
             const fs::path& expected)
{
    fs::create_directories(folder);
    int status = 0;
    // A bound, so that an office that hangs fails the test instead of stopping it.
    const std::string out = Run("timeout 120 /usr/lib/libreoffice/program/soffice '-env:UserInstallation=file://" +
                                    profile.string() + "' --headless --norestore --convert-to '" + to + "' --outdir " +
                                    Quoted(folder) + " " + Quoted(file) + " 2>&1",
                                status);
    // Both checks count: a zero exit code without the expected file is still a failed conversion.
    if (status != 0 || !fs::exists(expected)) {
        ADD_FAILURE() << "the office did not convert " << file << " to " << to << ": " << out;
        return false;
    }
    return true;
}

}  // namespace

// Walks the line once, with quoted telling whether a comma separates or is text. The line
// a,"b,""c""", gives three fields: a, then b,"c" and an empty one after the last comma. An empty
// line gives one empty field, and a carriage return outside quotes is dropped.
std::vector<std::string> CsvFields(const std::string& line)
{
    std::vector<std::string> out(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Tested before the closing quote below: two quotes in a row are one quote of text,
            // and the second must be skipped or it would end the field.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                out.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                out.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            out.emplace_back();
        } else if (c != '\r') {
            out.back() += c;
        }
    }
    return out;
}

// Row and column count from 1. A position outside the sheet or past the end of a short row reads
// as empty text, so a caller cannot tell it from an empty cell.
std::string At(const Sheet& s, int row, int column)
{
    if (row < 1 || row > int(s.size()) || column < 1 || column > int(s[row - 1].size())) return {};
    return s[row - 1][column - 1];
}

// One conversion writes the files of all three sheets. Convert checks the first; a later one that
// is missing records a failure but keeps its place as an empty sheet, so indexes stay valid. A
// failed conversion returns no sheets, which callers must check before indexing.
std::vector<Sheet> Recalculated(const fs::path& file, const fs::path& profile, const fs::path& outFolder)
{
    // UTF-8, values as shown, every sheet to a file of its own (name-Sheet.csv).
    const std::string csv = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1";
    const char* names[] = {"试验报告", "合格率", "板位图"};
    auto sheetFile = [&](const char* name) { return outFolder / (file.stem().string() + "-" + name + ".csv"); };
    if (!Convert(file, csv, profile, outFolder, sheetFile(names[0]))) return {};
    std::vector<Sheet> sheets;
    for (const char* name : names) {
        std::ifstream in(sheetFile(name));
        EXPECT_TRUE(in.good()) << sheetFile(name);
        Sheet sheet;
        std::string line;
        while (std::getline(in, line))
            sheet.push_back(CsvFields(line));
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

std::vector<std::string> XlsxLayout(const fs::path& file, const fs::path& profile, const fs::path& outFolder)
{
    const fs::path xlsx = outFolder / (file.stem().string() + ".xlsx");
    if (!Convert(file, "xlsx", profile, outFolder, xlsx)) return {};
    int status = 0;
    const std::string out =
        Run("/usr/bin/python3 " + Quoted(DRIFTSORT_XLSX_LAYOUT) + " " + Quoted(xlsx) + " 2>&1", status);
    // A failing script does not stop here: its lines are still returned, error text included,
    // because stderr is joined to the output.
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

fs::path RealOffice() { return DefaultOffice; }
fs::path SharedProfile() { return FixtureFolder() / "office-profile"; }

fs::path FixtureTemplate()
{
    const fs::path folder = FixtureFolder();
    const fs::path file = folder / "DReport.xls";
    // Rebuilt when the tool is newer than the fixture.
    std::error_code ec;
    // If the tool's time cannot be read, the call with ec yields the earliest possible time, so an
    // existing fixture is kept. Equal times lead to a rebuild.
    if (fs::exists(file) && fs::last_write_time(file) > fs::last_write_time(DRIFTSORT_MAKETEMPLATE, ec)) return file;
    fs::create_directories(folder);
    // Removed first, so that the check for the file after the build cannot be met by the old one.
    fs::remove(file, ec);
    {
        // The block closes the stream, which puts the settings on disk before the tool starts.
        std::ofstream ini(folder / "installation.ini", std::ios::trunc);
        ini << "[database]\nDataPassword=" << Password << "\n[report]\nProfile=" << SharedProfile().string() << "\n";
    }
    int status = 0;
    const std::string out = Run(std::string("'") + DRIFTSORT_MAKETEMPLATE + "' '" + folder.string() + "' 2>&1", status);
    if (status != 0 || !fs::exists(file)) ADD_FAILURE() << "driftsort-maketemplate failed: " << out;
    return file;
}

Cells ReadBack(const fs::path& file)
{
    int status = 0;
    const std::string out =
        Run(std::string("/usr/bin/python3 '") + DRIFTSORT_READBACK + "' '" + file.string() + "' 2>&1", status);
    Cells cells;
    if (status != 0) {
        ADD_FAILURE() << "reading " << file << " back failed: " << out;
        return cells;
    }
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        int sheet = 0, row = 0, column = 0;
        std::istringstream fields(line);
        std::string s, r, c, value;
        std::getline(fields, s, '\t');
        std::getline(fields, r, '\t');
        std::getline(fields, c, '\t');
        // Read without a tab as delimiter: the value is the rest of the line, tabs included.
        std::getline(fields, value);
        sheet = std::stoi(s);
        row = std::stoi(r);
        column = std::stoi(c);
        cells.values[{sheet, row, column}] = value;
    }
    return cells;
}

fs::path SleepingOffice(const fs::path& folder, const fs::path& pidFile)
{
    const fs::path script = folder / "sleeping-office";
    std::ofstream out(script);
    // exec puts sleep in the place of the shell under the same pid, so the number written is that
    // of the process that stays.
    out << "#!/bin/sh\necho $$ > '" << pidFile.string() << "'\nexec sleep 600\n";
    out.close();
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

// A process may end between the listing and the read: its files then read
// as empty (a stream iterator would throw on the failed read).
std::string ReadWhileThere(const fs::path& file)
{
    std::string text;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    // Read in pieces until nothing more comes, since files in /proc do not tell their length
    // beforehand. A read error ends the loop too and keeps the text so far.
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    ::close(fd);
    return text;
}

bool ProcessAlive(int pid)
{
    // Zero and negative numbers address process groups in kill, so they must not reach it.
    if (pid <= 0) return false;
    // Signal 0 sends nothing and only checks that the process can be signalled.
    if (kill(pid, 0) != 0) return false;
    // A zombie is gone for our purpose.
    const std::string text = ReadWhileThere("/proc/" + std::to_string(pid) + "/stat");
    // The name stands in parentheses and may hold some itself, so the state is looked for after
    // the last one: in "42 (a) b) Z 1" it is the Z two places further on. Text too short for a
    // state leaves the answer at alive.
    const auto close = text.rfind(')');
    return close == std::string::npos || text.size() < close + 3 || text[close + 2] != 'Z';
}

std::vector<int> ProcessesNaming(const fs::path& path)
{
    std::vector<int> pids;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        // Process folders have names made of digits alone; this also keeps std::stoi below from
        // throwing on other entries.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string cmdline = ReadWhileThere(e.path() / "cmdline");
        // A plain substring search: /tmp/a is also found in a command line that names /tmp/ab.
        if (cmdline.find(path.string()) != std::string::npos && ProcessAlive(std::stoi(name)))
            pids.push_back(std::stoi(name));
    }
    return pids;
}

// A missing or empty file gives 0, which ProcessAlive takes as not alive.
int ReadPid(const fs::path& file)
{
    std::ifstream in(file);
    int pid = 0;
    in >> pid;
    return pid;
}

}  // namespace driftsort::test
