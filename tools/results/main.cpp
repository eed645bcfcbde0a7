// Prints the results of an installation's measurement database, evaluated
// with the query the results window uses.
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/Conversions.h"
#include "common/InstallationFiles.h"
#include "common/InstallationSettings.h"
#include "common/NumberText.h"
#include "common/WorkingSettings.h"
#include "store/DatabaseConnections.h"
#include "store/QueryTexts.h"
#include "store/ResultsDataset.h"

namespace {

using driftsort::Value;

const char* const Columns[] = {"h", "a", "b", "c", "cz1", "cz2", "jy"};

int Usage()
{
    std::cerr << "usage: driftsort-results [--limit L] [--format csv|json] [INSTALL_FOLDER]\n"
                 "  prints h,a,b,c,cz1,cz2,jy of INSTALL_FOLDER/"
              << driftsort::MeasurementDb
              << " (default folder: the current one);\n"
                 "  L defaults to the DiffLimit of INSTALL_FOLDER/abc.ini (0 when there is none).\n";
    return 2;
}

std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

std::string JsonValue(const Value& v)
{
    if (auto i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (auto d = std::get_if<double>(&v)) return std::isfinite(*d) ? driftsort::NumberText(*d) : "null";
    if (auto s = std::get_if<std::string>(&v)) return JsonString(*s);
    return "null";
}

void PrintCsv(const driftsort::ResultsDataset& results, const std::vector<int>& columns)
{
    std::string line;
    for (const char* name : Columns)
        line += (line.empty() ? "" : ",") + std::string(name);
    std::cout << line << "\r\n";
    for (int r = 0; r < results.RecordCount(); ++r) {
        line.clear();
        for (std::size_t k = 0; k < columns.size(); ++k)
            line += (k ? "," : "") + CsvField(driftsort::ValueText(results.ValueAt(r, columns[k])));
        std::cout << line << "\r\n";
    }
}

void PrintJson(const driftsort::ResultsDataset& results, const std::vector<int>& columns)
{
    std::cout << "[";
    for (int r = 0; r < results.RecordCount(); ++r) {
        std::cout << (r ? ",\n " : "\n ") << "{";
        for (std::size_t k = 0; k < columns.size(); ++k)
            std::cout << (k ? "," : "") << JsonString(Columns[k]) << ":" << JsonValue(results.ValueAt(r, columns[k]));
        std::cout << "}";
    }
    std::cout << "\n]\n";
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace driftsort;
    std::optional<double> limit;
    std::string format = "csv";
    std::optional<std::filesystem::path> folder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--limit" && i + 1 < argc) {
            auto value = ParseDecimal(argv[++i]);
            if (!value) return Usage();
            limit = std::fabs(*value);
        } else if (arg == "--format" && i + 1 < argc) {
            format = argv[++i];
            if (format != "csv" && format != "json") return Usage();
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        } else if (!arg.empty() && arg[0] != '-' && !folder) {
            folder = arg;
        } else {
            return Usage();
        }
    }
    const std::filesystem::path installation = folder.value_or(".");

    try {
        if (!limit) {
            WorkingParameters params;
            std::vector<std::string> errors;
            ApplyWorkingSettings(installation / "abc.ini", params, errors);
            for (const auto& e : errors)
                std::cerr << "driftsort-results: warning: " << e << "\n";
            limit = params.DiffLimit;
        }
        const auto settings = LoadInstallationSettings(installation);
        const auto database = installation / MeasurementDb;
        DatabaseConnections connections(settings.dataPassword);
        connections.SetReadOnly(database);
        ResultsDataset results(connections);
        results.SetConnection(database);
        results.SetQueryText(BuildResultsSql(*limit));
        results.Open();

        std::vector<int> columns;
        for (const char* name : Columns) {
            const int index = results.FieldIndex(name);
            if (index < 0) throw DatabaseError(std::string("the results have no column ") + name);
            columns.push_back(index);
        }
        if (format == "json")
            PrintJson(results, columns);
        else
            PrintCsv(results, columns);
        std::cout.flush();
        return std::cout ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "driftsort-results: " << e.what() << "\n";
        return 1;
    }
}
