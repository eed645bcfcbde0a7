#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "FixedClock.h"
#include "ReportCases.h"

namespace driftsort::test {

// The template as driftsort-maketemplate builds it, made once per build
// folder (the office takes seconds) and copied by each test.
std::filesystem::path FixtureTemplate();

// The cells of an .xls read back with xlrd.
Cells ReadBack(const std::filesystem::path& file);

// The sheets of a file as the office computes them on loading it: every
// sheet through the office's own CSV export, values as shown, [row-1][column-1].
using Sheet = std::vector<std::vector<std::string>>;
std::string At(const Sheet& s, int row, int column);
std::vector<Sheet> Recalculated(const std::filesystem::path& file, const std::filesystem::path& profile,
                                const std::filesystem::path& outFolder);
// Fields of one CSV line, with quoted fields as the office writes them.
std::vector<std::string> CsvFields(const std::string& line);

// What the office's own export to .xlsx says about the layout of file: the
// lines of xlsx_layout.py ("cf", "fit", "footer", "name", "hidden").
std::vector<std::string> XlsxLayout(const std::filesystem::path& file, const std::filesystem::path& profile,
                                    const std::filesystem::path& outFolder);

// The office of this machine, with a profile shared by the tests so that
// only the first start pays for a fresh one.
std::filesystem::path RealOffice();
std::filesystem::path SharedProfile();

// A stand-in office: a script that writes its pid to pidFile and sleeps.
std::filesystem::path SleepingOffice(const std::filesystem::path& folder, const std::filesystem::path& pidFile);
bool ProcessAlive(int pid);
// The live processes whose command line names the path: offices started with
// a profile or a file in it.
std::vector<int> ProcessesNaming(const std::filesystem::path& path);
int ReadPid(const std::filesystem::path& file);

}  // namespace driftsort::test
