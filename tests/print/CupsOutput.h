#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace driftsort::test {

// One line of text on a printed page, in PDF points from the top left.
struct PrintedLine {
    int page;  // from 0
    double x, y;
    std::string text;
    double right = 0, bottom = 0;  // of the line's box
};

struct PageBox {
    double width = 0, height = 0;  // points
};

struct PrintedJob {
    int id;
    std::filesystem::path file;
    std::vector<PrintedLine> lines;
};

// Runs a command through the shell; its standard output.
std::string RunCommand(const std::string& command);

// The words of a PDF (pdftotext -bbox) joined into lines, top to bottom.
std::vector<PrintedLine> ReadLines(const std::filesystem::path& pdf);
std::vector<std::string> Texts(const std::vector<PrintedLine>& lines);
int PageCount(const std::filesystem::path& pdf);
std::vector<PageBox> PageBoxes(const std::filesystem::path& pdf);

// The default printer of this process while it lives, as libcups takes it
// from PRINTER: a destination the server lacks means none.
class DefaultPrinter {
public:
    explicit DefaultPrinter(const std::string& name);
    ~DefaultPrinter();
    DefaultPrinter(const DefaultPrinter&) = delete;
    DefaultPrinter& operator=(const DefaultPrinter&) = delete;

private:
    std::optional<std::string> saved_;
};

// What the private CUPS server of the test run (./x test) printed to its
// cups-pdf queue since this was made.
class CupsOutput {
public:
    CupsOutput();  // throws when the run has no private CUPS server
    // Waits until the server has no unfinished job; then the jobs whose
    // files appeared since, in the order of their job numbers.
    std::vector<PrintedJob> NewJobs(std::chrono::seconds limit = std::chrono::seconds(90));
    const std::filesystem::path& Folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::set<std::filesystem::path> before_;
};

}  // namespace driftsort::test
