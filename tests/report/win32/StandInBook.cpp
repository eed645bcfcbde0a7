#include "StandInBook.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace driftsort::test {

namespace {
constexpr const char* Magic = "stand-in workbook";

// 17 significant digits bring a double back exactly when read again; 0.1 is written as
// 0.10000000000000001.
std::string Number(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}
}  // namespace

bool ReadStandInBook(const std::filesystem::path& file, StandInBook& book, std::string& error)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot open the file";
        return false;
    }
    std::string line;
    if (!std::getline(in, line) || line != Magic) {
        error = "not a workbook of this program";
        return false;
    }
    // Clears what the caller's book held, so lines absent from the file leave the defaults.
    book = StandInBook{};
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string word;
        fields >> word;
        if (word == "format") {
            fields >> book.format;
        } else if (word == "sheet") {
            // Drops just the one separating space; getline then keeps the rest as it is, with any
            // further spaces in the name.
            fields.get();
            std::getline(fields, book.sheetName);
        } else if (word == "protected") {
            fields.get();
            std::string password;
            std::getline(fields, password);
            book.password = password;
        } else if (word == "unprotected") {
            book.password.reset();
        } else if (word == "cell") {
            int row = 0, column = 0;
            std::string kind;
            fields >> row >> column >> kind;
            fields.get();
            std::string value;
            std::getline(fields, value);
            if (kind == "number")
                book.cells[{row, column}] = std::stod(value);
            else
                book.cells[{row, column}] = value;
        } else if (!word.empty()) {
            // An unknown word fails the whole read, while blank lines are passed over.
            error = "a line it does not know: " + line;
            return false;
        }
    }
    return true;
}

bool WriteStandInBook(const std::filesystem::path& file, const StandInBook& book)
{
    std::ostringstream out;
    out << Magic << "\nformat " << book.format << "\nsheet " << book.sheetName << "\n";
    out << (book.password ? "protected " + *book.password : std::string("unprotected")) << "\n";
    for (const auto& [at, cell] : book.cells) {
        out << "cell " << at.first << " " << at.second << " ";
        if (const auto* n = std::get_if<double>(&cell))
            out << "number " << Number(*n) << "\n";
        else
            out << "text " << std::get<std::string>(cell) << "\n";
    }
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f << out.str();
    return f.good();
}

// The quote keeps a text apart from a number: the text 12 gives "'12", the number "12". 15 digits
// hide rounding noise, so 0.1 compares as "0.1".
std::string CellText(const StandInBook::Cell& cell)
{
    if (const auto* n = std::get_if<double>(&cell)) {
        char text[40];
        std::snprintf(text, sizeof text, "%.15g", *n);
        return text;
    }
    return "'" + std::get<std::string>(cell);
}

}  // namespace driftsort::test
