#pragma once
#include "reports/PrintJob.h"

namespace driftsort {

// The lists' PDF copies through libharu: A4 pages without margins, the text
// in its built-in Song face "SimSun" (not embedded; a viewer shows the Song
// face it has).
class HaruListCopies final : public ListCopyWriter {
public:
    std::unique_ptr<PrintJob> BeginFileJob(const std::filesystem::path& pdf, const std::string& documentName) override;
};

}  // namespace driftsort
