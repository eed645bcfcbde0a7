#pragma once
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace driftsort {

struct ProfileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// INI files with the semantics of the Windows profile API: sections and keys
// match without regard to case, values are trimmed, and writing one key keeps
// every other line of the file as it was.
class ProfileFile {
public:
    explicit ProfileFile(std::filesystem::path file);

    // The value of key in section, trimmed; nullopt when the file, the section
    // or the key is missing.
    std::optional<std::string> Read(std::string_view section, std::string_view key) const;

    // Sets key in section (adding the section or key when missing, creating
    // the file when absent). An existing file is changed in place, so its
    // owner, mode and hard links stay and its folder need not be writable.
    // Throws ProfileError when the file cannot be written; a failed write
    // leaves the old content.
    void Write(std::string_view section, std::string_view key, std::string_view value);

    const std::filesystem::path& Path() const { return file_; }

private:
    std::filesystem::path file_;
};

}  // namespace driftsort
