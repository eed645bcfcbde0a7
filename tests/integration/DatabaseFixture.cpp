/*
 * Reads and clears the working database through a connection opened for that one call, so Rows
 * shows what is committed and not what another connection holds pending. Restore replaces the file
 * itself, by path.
 */
#include "DatabaseFixture.h"

#include <gtest/gtest.h>

#include "store/DatabaseFiles.h"

namespace driftsort::test {

namespace fs = std::filesystem;

DatabaseFixture::DatabaseFixture(int components) { MakeInstallation(folder_.Path(), components); }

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
    test::ClearReadings(*Database::Open(Measurement(), Password(), Access::ReadWrite));
}

void DatabaseFixture::Restore()
{
    // A file that is not there is no error here, but copy_file throws if the old database is still
    // in place.
    std::error_code ec;
    fs::remove(Measurement(), ec);
    for (const char* suffix : SidecarSuffixes)
        fs::remove(Measurement().string() + suffix, ec);
    fs::copy_file(Blank(), Measurement());
}

}  // namespace driftsort::test
