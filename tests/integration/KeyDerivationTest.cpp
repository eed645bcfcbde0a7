// The key SQLCipher derives from the data password, derived by the program
// once per salt and handed to SQLCipher raw.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <thread>

#include "StoreTestSupport.h"
#include "common/PathText.h"
#include "store/DatabaseConnections.h"
#include "store/DerivedKeys.h"
#include "store/KeyDerivation.h"

namespace driftsort {
namespace {

// Opens file with exactly the given key text, no fallback, and counts the rows of xxx; -1 when it cannot.
int RowsWithKey(const std::filesystem::path& file, const std::string& pragma)
{
    sqlite3* db = nullptr;
    int rows = -1;
    if (sqlite3_open_v2(Utf8FromPath(file).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM xxx", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            rows = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close_v2(db);
    return rows;
}

std::string Hex(const unsigned char* bytes, std::size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xf];
    }
    return out;
}

class KeyDerivationTest : public ::testing::Test {
protected:
    void SetUp() override { test::MakeInstallation(folder.Path(), 12); }
    test::TempFolder folder;
    std::filesystem::path blank = folder / BlankDb;
};

TEST_F(KeyDerivationTest, TheDerivedKeyIsSqlcipherOwnBothWays)
{
    // A file keyed with the passphrase opens with the derived key alone.
    const auto salt = SaltOf(blank);
    ASSERT_TRUE(salt);
    DerivedKeys keys(test::Password);
    EXPECT_EQ(RowsWithKey(blank, "PRAGMA key = \"" + keys.RawKeyText(*salt) + "\""), 12);
    EXPECT_EQ(RowsWithKey(blank, std::string("PRAGMA key = '") + test::Password + "'"), 12);
    EXPECT_EQ(keys.Derivations(), 1u);
    // Another passphrase derives another key, which SQLCipher refuses.
    DerivedKeys other("qoxtiR");
    EXPECT_EQ(RowsWithKey(blank, "PRAGMA key = \"" + other.RawKeyText(*salt) + "\""), -1);

    // A file keyed with the derived key and a salt of its own opens with the passphrase.
    Salt own{};
    for (std::size_t i = 0; i < own.size(); ++i)
        own[i] = static_cast<unsigned char>(0xa5 ^ (i * 37));
    const DerivedKey key = DeriveKey(test::Password, own);
    const auto made = folder / "made-raw.mdb";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(Utf8FromPath(made).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    const std::string pragma = "PRAGMA key = \"x'" + Hex(key.data(), key.size()) + Hex(own.data(), own.size()) +
                               "'\";"
                               "CREATE TABLE xxx (h INTEGER PRIMARY KEY, a REAL, b REAL, c REAL);"
                               "INSERT INTO xxx (h) VALUES (1), (2), (3); PRAGMA user_version = " +
                               std::to_string(SchemaVersion);
    EXPECT_EQ(sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close_v2(db);
    EXPECT_EQ(SaltOf(made), own);
    EXPECT_EQ(RowsWithKey(made, std::string("PRAGMA key = '") + test::Password + "'"), 3);
    auto opened = Database::Open(made, test::Password, Access::ReadOnly);
    EXPECT_EQ(test::StoredCount(made), 3);
}

TEST_F(KeyDerivationTest, OneDerivationPerSaltForEveryFileOfAProcess)
{
    std::vector<std::filesystem::path> copies;
    for (int i = 0; i < 6; ++i) {
        copies.push_back(folder / ("copy" + std::to_string(i) + ".mdb"));
        std::filesystem::copy_file(blank, copies.back());
    }
    MakeBlankDatabase(folder / "other.mdb", test::Password, 5);
    ASSERT_NE(SaltOf(folder / "other.mdb"), SaltOf(blank));

    DatabaseConnections connections(test::Password);
    for (const auto& copy : copies) {
        connections.SetReadOnly(copy);
        EXPECT_NO_THROW(connections.Get(copy));
        connections.Close(copy);
    }
    EXPECT_EQ(connections.Keys().Derivations(), 1u);
    EXPECT_NO_THROW(connections.Get(folder / "other.mdb"));
    EXPECT_NO_THROW(connections.Get(folder / MeasurementDb));
    EXPECT_EQ(connections.Keys().Derivations(), 2u);

    // The connections of a worker thread share the keys.
    std::thread worker([&] {
        DatabaseConnections own(connections.Keys());
        own.SetReadOnly(copies[0]);
        EXPECT_NO_THROW(own.Get(copies[0]));
        EXPECT_NO_THROW(own.Get(folder / "other.mdb"));
    });
    worker.join();
    EXPECT_EQ(connections.Keys().Derivations(), 2u);
}

TEST_F(KeyDerivationTest, AWrongPassphraseAndAReplacedFileAreToldApart)
{
    DerivedKeys wrong("not-the-password");
    try {
        Database::Open(blank, wrong, Access::ReadOnly);
        FAIL() << "opened with the wrong passphrase";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("the key (data password) is wrong"), std::string::npos) << e.what();
    }

    // The file under a known salt replaced by one of another salt: still opened.
    DerivedKeys keys(test::Password);
    const auto db = folder / MeasurementDb;
    EXPECT_NO_THROW(Database::Open(db, keys, Access::ReadOnly));
    MakeBlankDatabase(db, test::Password, 4);
    EXPECT_EQ(Database::Open(db, keys, Access::ReadOnly) ? test::StoredCount(db) : -1, 4);

    // A file that is no database at all is reported as such, not as a crash.
    test::WriteText(folder / "garbage.mdb", std::string(4096, 'g'));
    EXPECT_THROW(Database::Open(folder / "garbage.mdb", keys, Access::ReadOnly), DatabaseError);
    test::WriteText(folder / "short.mdb", "abc");
    EXPECT_THROW(Database::Open(folder / "short.mdb", keys, Access::ReadOnly), DatabaseError);
}

}  // namespace
}  // namespace driftsort
