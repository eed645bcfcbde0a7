#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace driftsort::bench {

struct BareCell {
    int row, column;  // from 1
    std::string text;
};

// What the report writes, for a client that writes it by itself.
struct BareReportWork {
    std::filesystem::path office;   // soffice.bin
    std::filesystem::path profile;  // private, kept between runs
    std::filesystem::path templateFile;
    std::filesystem::path target;
    std::string password;
    std::vector<BareCell> headers;
    int firstRow = 0, readingsColumn = 0, componentColumn = 0;
    std::vector<std::vector<std::optional<double>>> readings, components;
};

// The lower bound of the report: plain C++ UNO against an office started
// for it (headless, the private profile, a pipe), the template loaded, the
// first sheet unprotected, the headers and both blocks written, the
// formulas entered again so that their text results are stored, the sheet
// protected, the file stored as Excel 97, the office ended and the file
// copied to the target. Throws std::runtime_error.
void BareUnoReport(const BareReportWork& work);

}  // namespace driftsort::bench
