/*
 * Creates keyed database files and reads or changes their readings directly in SQL, bypassing the
 * dataset. Some functions work on the caller's connection; those taking a path open one of their
 * own for the length of the call. Readings are stored by UPDATE, so a component's row must already
 * exist.
 */
#include "SeededDatabase.h"

#include <gtest/gtest.h>

#include "DataPassword.h"
#include "FileText.h"
#include "store/BlankDatabase.h"

namespace driftsort::test {

namespace fs = std::filesystem;

void MakeInstallation(const fs::path& folder, int components)
{
    WriteText(folder / "installation.ini", std::string("[database]\nDataPassword=") + Password + "\n");
    fs::permissions(folder / "installation.ini", fs::perms::owner_read | fs::perms::owner_write);
    MakeInstallationDatabases(folder, Password, components);
}

void StoreReadings(Database& db, const std::vector<Readings>& rows)
{
    // One transaction around the loop makes the rows appear together. An h without a row changes
    // nothing and is not reported.
    db.Execute("BEGIN");
    for (const auto& r : rows) {
        Statement s = db.Prepare("UPDATE xxx SET a = ?, b = ?, c = ? WHERE h = ?");
        s.Bind(1, ToValue(r.a));
        s.Bind(2, ToValue(r.b));
        s.Bind(3, ToValue(r.c));
        s.Bind(4, r.h);
        s.Step();
    }
    db.Execute("COMMIT");
}

void ClearReadings(Database& db) { db.Execute("UPDATE xxx SET a = NULL, b = NULL, c = NULL"); }

void SetReadings(const fs::path& db, std::int64_t h, Reading a, Reading b, Reading c)
{
    auto conn = Database::Open(db, Password, Access::ReadWrite);
    Statement s = conn->Prepare("UPDATE xxx SET a = ?, b = ?, c = ? WHERE h = ?");
    s.Bind(1, ToValue(a));
    s.Bind(2, ToValue(b));
    s.Bind(3, ToValue(c));
    s.Bind(4, std::int64_t{h});
    s.Step();
    // Exactly one row must have changed, so an h that is not in the table fails the test.
    ASSERT_EQ(conn->Changes(), 1);
}

// A fixed start value and a fixed order of draws make the readings repeatable; adding or moving a
// call to next changes the values after it.
void SeedRun(Database& db, int components)
{
    unsigned state = 12345;
    auto next = [&state] {
        // Unsigned arithmetic wraps around by definition. The draw uses the higher bits and lies
        // between 0 and 32767.
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    };
    db.Execute("BEGIN");
    for (int h = 1; h <= components; ++h) {
        // This gives a from 480.0 to 519.9, and b and c each from 9.0 below a to 8.9 above it. A
        // draw of 250 makes a 505.0.
        const double a = 480 + next() % 400 / 10.0;
        double b = a + (next() % 180 - 90) / 10.0;
        double c = a + (next() % 180 - 90) / 10.0;
        // About one component in 23 gets b 15.0 to 19.9 above a, and about one in 97 gets 8000 for
        // c.
        if (next() % 23 == 0) b = a + 15 + next() % 50 / 10.0;
        if (next() % 97 == 0) c = 8000;
        db.Execute("UPDATE xxx SET a = " + std::to_string(a) + ", b = " + std::to_string(b) +
                   ", c = " + std::to_string(c) + " WHERE h = " + std::to_string(h));
    }
    db.Execute("COMMIT");
}

std::array<Value, 3> StoredReadings(const fs::path& db, std::int64_t h)
{
    auto conn = Database::Open(db, Password, Access::ReadOnly);
    Statement s = conn->Prepare("SELECT a, b, c FROM xxx WHERE h = ?");
    s.Bind(1, std::int64_t{h});
    // The text marks a missing row, which would otherwise look like a row whose three readings are
    // empty.
    if (!s.Step()) return {Value{std::string("no row")}, Value{}, Value{}};
    return {s.Column(0), s.Column(1), s.Column(2)};
}

std::int64_t StoredCount(const fs::path& db, const std::string& where)
{
    auto conn = Database::Open(db, Password, Access::ReadOnly);
    // The condition goes into the statement as SQL text; the default of 1 holds for every row.
    Statement s = conn->Prepare("SELECT count(*) FROM xxx WHERE " + where);
    s.Step();
    return std::get<std::int64_t>(s.Column(0));
}

int RowsInFile(Database& db, int h)
{
    Statement s = db.Prepare("SELECT count(*) FROM xxx WHERE h = " + std::to_string(h));
    s.Step();
    return static_cast<int>(std::get<std::int64_t>(s.Column(0)));
}

}  // namespace driftsort::test
