#pragma once
#include <filesystem>
#include <map>
#include <string>

namespace driftsort::test {

// A fresh folder with a blank and a working database, made by the product's
// own maker; removed afterwards.
class DatabaseFixture {
public:
    explicit DatabaseFixture(int components = 768);
    ~DatabaseFixture();

    const std::filesystem::path& Folder() const { return folder_; }
    std::filesystem::path Measurement() const { return folder_ / "DData.mdb"; }
    std::filesystem::path Blank() const { return folder_ / "DDatak.mdb"; }
    std::string Password() const { return "qoxtir"; }

    // h -> column -> text of the stored value, read through a connection of its own.
    std::map<int, std::map<std::string, std::string>> Rows() const;
    void ClearReadings();
    // The working database as new again (for tests that broke it).
    void Restore();

private:
    std::filesystem::path folder_;
    int components_;
};

}  // namespace driftsort::test
