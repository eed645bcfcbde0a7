#pragma once
#include <filesystem>
#include <string>

namespace driftsort::test {

// A fresh folder of its own under the system's temporary folder, named after
// the running test, removed with all it holds at the end (kept when
// DRIFTSORT_KEEP is set, to look at after a failure).
class TempFolder {
public:
    // purpose names the folder outside a test, or beside the test's name.
    explicit TempFolder(const std::string& purpose = {});
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace driftsort::test
