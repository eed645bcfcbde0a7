#pragma once
#include <QString>
#include <string>
#include <vector>

namespace driftsort::bench {

// The lower bound of a printed list page: one QPrinter job on the default
// destination, the lines drawn in the face at the points given, line n at
// n em from the top edge of the sheet. Returns once CUPS has accepted the
// job; throws std::runtime_error.
void BarePrintPage(const QString& family, int points, const std::vector<std::string>& lines,
                   const std::string& documentName);

}  // namespace driftsort::bench
