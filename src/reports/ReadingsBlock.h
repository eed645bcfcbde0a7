#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "reports/Workbook.h"
#include "store/Value.h"

namespace driftsort {

class DatabaseConnections;

// The export selection's rows as the sheet takes them: a, b, c from C3 and
// h from A3, both padded with empty rows to the template's height so that a
// shorter export leaves nothing of the previous report below it.
struct ReadingsBlocks {
    ReportBlock readings;    // 3 columns
    ReportBlock components;  // 1 column
    std::vector<std::string> warnings;
};

// A field as a cell: numbers as they are, null empty; a text that reads as a
// number becomes that number, any other text an empty cell (named in warnings).
ReportCell CellOf(const Value& v, std::vector<std::string>& warnings);

ReadingsBlocks MakeBlocks(const std::vector<std::vector<Value>>& abc, const std::vector<Value>& h);

// Runs the export selection and the selection of h on the measurement
// database. Throws DatabaseError.
ReadingsBlocks ReadReadings(DatabaseConnections& connections, const std::filesystem::path& measurementDb);

}  // namespace driftsort
