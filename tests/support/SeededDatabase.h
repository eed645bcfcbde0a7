#pragma once
// Database files made with the product's own engine and keyed with the test
// data password, and readings written into them past the program.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Readings.h"
#include "store/Database.h"

namespace driftsort::test {

// installation.ini with the data password, BlankDb and MeasurementDb.
void MakeInstallation(const std::filesystem::path& folder, int components = 16);

// Writes each component's readings into table xxx in one transaction, as
// another program would; ClearReadings empties every reading.
void StoreReadings(Database& db, const std::vector<Readings>& rows);
void ClearReadings(Database& db);
void SetReadings(const std::filesystem::path& db, std::int64_t h, Reading a, Reading b, Reading c);
// Readings near 500 mV that drift a little with temperature, the same every
// time; now and then a component drifts too far or reads out of range.
void SeedRun(Database& db, int components);

// One row of table xxx as stored in the file, read through a new connection.
std::array<Value, 3> StoredReadings(const std::filesystem::path& db, std::int64_t h);
std::int64_t StoredCount(const std::filesystem::path& db, const std::string& where = "1");
// Rows of component h in the file, through the connection given.
int RowsInFile(Database& db, int h);

}  // namespace driftsort::test
