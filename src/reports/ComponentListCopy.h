#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "reports/ComponentListLabels.h"

namespace driftsort {

struct LocalTime;
class ListCopyWriter;

// "hh时nn分ss秒_Fail.pdf" or "..._Pass.pdf"
std::string ListCopyFileName(const LocalTime& t, ListKind kind);

// Writes the non-empty pages into one PDF in the day folder of reportFolder
// (made when missing), so a lost printout can be printed again. A name
// already taken gets "-2", "-3", ... before ".pdf": no copy replaces another.
// Throws when the folder or the file cannot be made.
std::filesystem::path KeepListCopy(const std::vector<std::string>& pages, ListKind kind,
                                   const std::filesystem::path& reportFolder, const LocalTime& now,
                                   ListCopyWriter& writer);

}  // namespace driftsort
