#include "DatabaseFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "store/BlankDatabase.h"
#include "store/Database.h"

namespace driftsort::test {

namespace fs = std::filesystem;

DatabaseFixture::DatabaseFixture(int components) : components_(components)
{
    char pattern[] = "/tmp/driftsort-db-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("cannot make a temporary folder");
    folder_ = pattern;
    MakeInstallationDatabases(folder_, Password(), components_);
}

DatabaseFixture::~DatabaseFixture()
{
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

std::map<int, std::map<std::string, std::string>> DatabaseFixture::Rows() const
{
    auto db = Database::Open(Measurement(), Password(), Access::ReadOnly);
    auto st = db->Prepare("select h, a, b, c from xxx order by h");
    std::map<int, std::map<std::string, std::string>> rows;
    while (st.Step()) {
        auto h = std::get<std::int64_t>(st.Column(0));
        rows[int(h)] = {{"a", ValueText(st.Column(1))}, {"b", ValueText(st.Column(2))}, {"c", ValueText(st.Column(3))}};
    }
    return rows;
}

void DatabaseFixture::ClearReadings()
{
    auto db = Database::Open(Measurement(), Password(), Access::ReadWrite);
    db->Execute("update xxx set a = null, b = null, c = null");
}

void DatabaseFixture::Restore()
{
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::error_code ec;
        fs::remove(Measurement().string() + suffix, ec);
    }
    fs::copy_file(Blank(), Measurement());
}

}  // namespace driftsort::test
