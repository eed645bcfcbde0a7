#pragma once
#include <filesystem>
#include <map>
#include <string>

#include "StoreTestSupport.h"

namespace driftsort::test {

// A fresh folder with a blank and a working database, made by the product's
// own maker; removed afterwards.
class DatabaseFixture {
public:
    explicit DatabaseFixture(int components = 768);

    const std::filesystem::path& Folder() const { return folder_.Path(); }
    std::filesystem::path Measurement() const { return folder_ / MeasurementDb; }
    std::filesystem::path Blank() const { return folder_ / BlankDb; }
    std::string Password() const { return test::Password; }

    // h -> column -> text of the stored value, read through a connection of its own.
    std::map<int, std::map<std::string, std::string>> Rows() const;
    void ClearReadings();
    // The working database as new again (for tests that broke it).
    void Restore();

private:
    TempFolder folder_;
};

}  // namespace driftsort::test
