#pragma once
#include <filesystem>

namespace driftsort::bench {

// The office's own share of a report: what the report cannot do without.
struct BareReportWork {
    std::filesystem::path office;   // soffice.bin
    std::filesystem::path profile;  // private, kept between runs
    std::filesystem::path templateFile;
    std::filesystem::path target;
};

// The lower bound of the report: plain C++ UNO against an office started for
// it (headless, the private profile, a pipe), the template loaded and stored
// again as Excel 97 without a change, the office ended and the file copied to
// the target. The office's readiness and its end are waited for as the
// kernel reports them (the pipe's socket appearing, the process's pidfd),
// never by a timer. Throws std::runtime_error.
void BareUnoReport(const BareReportWork& work);

}  // namespace driftsort::bench
