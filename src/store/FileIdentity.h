#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace driftsort {

// What tells one state of a database file from another without reading it
// as a database: whether it is there as a file, its size, its last write
// time and its first bytes (the salt of a keyed file, written once when it
// is made).
struct FileIdentity {
    bool regularFile = false;  // it exists and is a file
    bool valid = false;        // size, time and head were read
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written{};
    std::string head;
    bool operator==(const FileIdentity&) const = default;
};

inline constexpr std::size_t IdentityHeadBytes = 16;

// The identity of the file at a path, read through a handle of its own: for
// a file no connection holds open.
FileIdentity ReadFileIdentity(const std::filesystem::path& file);

// How the file now differs from the file a connection opened (was), in
// words; empty when it does not.
std::string IdentityChange(const FileIdentity& was, const FileIdentity& now);

}  // namespace driftsort
