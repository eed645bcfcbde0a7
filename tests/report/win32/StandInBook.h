#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace driftsort::test {

// The workbook file of the stand-in spreadsheet program: one sheet of cells
// and its protection, as lines of UTF-8 text, so that a test can write a
// template and read back what the report left in it and in its copy.
//
//   stand-in workbook
//   format 56
//   sheet <name>                (the first sheet's; 试验报告 when absent)
//   protected <password>        (or: unprotected)
//   cell <row> <column> text <text>
//   cell <row> <column> number <number>
struct StandInBook {
    using Cell = std::variant<double, std::string>;
    long format = 56;  // xlExcel8
    std::string sheetName = "试验报告";
    std::optional<std::string> password;  // the sheet's protection
    std::map<std::pair<int, int>, Cell> cells;
};

// False, with the reason, for a file that is missing or not such a workbook.
bool ReadStandInBook(const std::filesystem::path& file, StandInBook& book, std::string& error);
bool WriteStandInBook(const std::filesystem::path& file, const StandInBook& book);

// A cell as the report tests compare cells: "'" + text, or the number with 15 significant digits.
std::string CellText(const StandInBook::Cell& cell);

}  // namespace driftsort::test
