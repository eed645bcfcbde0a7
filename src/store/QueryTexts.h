#pragma once
#include <string>

namespace driftsort {

// The evaluation rule lives in these texts; they are sent to the database as
// they are (the database layer supplies what the engine lacks). The limit is
// written with NumberText.

// The results window: h, a, b, c, the one-decimal drifts cz1 and cz2, and the
// verdict jy (PassVerdict, FailVerdict, or '' without all three readings).
std::string BuildResultsSql(double diffLimit);

// The printed lists: h and the unrounded drifts of the failing or passing
// components.
std::string BuildFailListSql(double diffLimit);
std::string BuildPassListSql(double diffLimit);

// The readings every report takes.
std::string ExportSql();

}  // namespace driftsort
