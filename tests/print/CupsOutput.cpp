/*
 * Reads back what a test printed. The PDF readers run pdftotext or pdfinfo through the shell and
 * pick lines, page sizes or a page count out of the output with regular expressions. CupsOutput
 * notes the files already in the print folder when it is made, so it has to exist before the test
 * prints. NewJobs then waits for the server to go idle, reads the PDFs that were not noted and
 * notes them too, so a second call returns later files only.
 */
#include "CupsOutput.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <stdexcept>
#include <thread>

#include "ChildProcess.h"

namespace driftsort::test {

namespace fs = std::filesystem;

namespace {

std::string Quoted(const fs::path& p) { return ShellQuoted(p.string()); }

std::string Unescape(std::string s)
{
    const std::pair<const char*, const char*> entities[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
    for (const auto& [from, to] : entities)
        for (std::size_t at; (at = s.find(from)) != std::string::npos;)
            s.replace(at, std::string(from).size(), to);
    return s;
}

}  // namespace

std::string RunCommand(const std::string& command) { return RunShell(command).out; }

DefaultPrinter::DefaultPrinter(const std::string& name)
{
    // Copied now, because setenv may invalidate the pointer from getenv. A variable that was not
    // set leaves saved_ empty, and the destructor then unsets it instead of setting an empty name.
    if (const char* p = std::getenv("PRINTER")) saved_ = p;
    setenv("PRINTER", name.c_str(), 1);
}

DefaultPrinter::~DefaultPrinter()
{
    if (saved_)
        setenv("PRINTER", saved_->c_str(), 1);
    else
        unsetenv("PRINTER");
}

std::vector<PrintedLine> ReadLines(const fs::path& pdf)
{
    const std::string html = RunCommand("pdftotext -bbox " + Quoted(pdf) + " - 2>/dev/null");
    // One pattern for page tags and words keeps both in document order, so a word belongs to the
    // page tag last seen.
    static const std::regex item(
        R"re(<page |<word xMin="(-?[0-9.]+)" yMin="(-?[0-9.]+)" xMax="(-?[0-9.]+)" yMax="(-?[0-9.]+)">([^<]*)</word>)re");
    struct Word {
        double x, right, bottom;
        std::string text;
        bool operator<(const Word& o) const { return x < o.x; }
    };
    // page -> rounded top -> words left to right
    std::map<int, std::map<long, std::vector<Word>>> words;
    // The rows are keyed by a rounded top; this keeps the exact top of the first word found in
    // each row.
    std::map<std::pair<int, long>, double> tops;
    int page = -1;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), item); it != std::sregex_iterator(); ++it) {
        if ((*it)[0].str().rfind("<page ", 0) == 0) {
            ++page;
            continue;
        }
        const double x = std::stod((*it)[1]), y = std::stod((*it)[2]);
        // Words whose tops round to the same point form one line: 99.8 and 100.3 both give 100.
        const long key = std::lround(y);
        words[page][key].push_back({x, std::stod((*it)[3]), std::stod((*it)[4]), Unescape((*it)[5])});
        tops.emplace(std::pair(page, key), y);
    }
    std::vector<PrintedLine> lines;
    for (auto& [p, rows] : words) {
        for (auto& [key, row] : rows) {
            std::sort(row.begin(), row.end());
            // A row exists only once a word was pushed into it, so front() is valid, and after the
            // sort it is the leftmost word.
            PrintedLine line{p, row.front().x, tops[{p, key}], {}};
            for (const auto& w : row) {
                line.text += (line.text.empty() ? "" : " ") + w.text;
                line.right = std::max(line.right, w.right);
                line.bottom = std::max(line.bottom, w.bottom);
            }
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<PageBox> PageBoxes(const fs::path& pdf)
{
    const std::string html = RunCommand("pdftotext -bbox " + Quoted(pdf) + " - 2>/dev/null");
    static const std::regex page(R"re(<page width="([0-9.]+)" height="([0-9.]+)">)re");
    std::vector<PageBox> boxes;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), page); it != std::sregex_iterator(); ++it)
        boxes.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
    return boxes;
}

std::vector<std::string> Texts(const std::vector<PrintedLine>& lines)
{
    std::vector<std::string> out;
    for (const auto& l : lines)
        out.push_back(l.text);
    return out;
}

// Gives -1 when pdfinfo prints no page count, as for a file it cannot read.
int PageCount(const fs::path& pdf)
{
    const std::string info = RunCommand("pdfinfo " + Quoted(pdf) + " 2>/dev/null");
    std::smatch m;
    return std::regex_search(info, m, std::regex(R"(Pages:\s+([0-9]+))")) ? std::stoi(m[1]) : -1;
}

CupsOutput::CupsOutput()
{
    const char* server = std::getenv("CUPS_SERVER");
    const char* out = std::getenv("DRIFTSORT_PRINT_OUT");
    if (!server || !*server || !out || !*out)
        throw std::runtime_error(
            "no private CUPS server (CUPS_SERVER, DRIFTSORT_PRINT_OUT); run the tests through ./x test");
    folder_ = out;
    std::error_code ec;
    // If the folder cannot be opened, ec is set and the loop runs zero times; the check after it
    // turns that into an exception.
    for (const auto& e : fs::directory_iterator(folder_, ec))
        before_.insert(e.path());
    if (ec) throw std::runtime_error("cannot read " + folder_.string() + ": " + ec.message());
}

std::vector<PrintedJob> CupsOutput::NewJobs(std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // With 2>&1 an error message from lpstat counts as unfinished work, so an unreachable server
    // ends in the timeout and not in an empty result.
    while (!RunCommand("lpstat -o 2>&1").empty()) {
        if (std::chrono::steady_clock::now() > end)
            throw std::runtime_error("jobs still unfinished: " + RunCommand("lpstat -o -p 2>&1"));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::vector<PrintedJob> jobs;
    static const std::regex number(R"(job_([0-9]+))");
    for (const auto& e : fs::directory_iterator(folder_)) {
        if (before_.count(e.path()) || e.path().extension() != ".pdf") continue;
        std::smatch m;
        const std::string name = e.path().filename().string();
        const int id = std::regex_search(name, m, number) ? std::stoi(m[1]) : -1;
        jobs.push_back({id, e.path(), ReadLines(e.path())});
        before_.insert(e.path());
    }
    // A folder is listed in no fixed order. The ids compare as numbers, so job 9 comes before job
    // 10; a file without a number has -1 and comes first.
    std::sort(jobs.begin(), jobs.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return jobs;
}

}  // namespace driftsort::test
