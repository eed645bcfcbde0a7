#pragma once
#include <filesystem>
#include <string>

namespace driftsort {

// What an office killed in the middle of its work leaves behind, and what
// removes it before the next office starts. Only what is provably this
// program's goes: files of this user, with the names the office gives them.

// The temporary files of a save ("lu*.tmp") beside the document.
void RemoveSaveLeftovers(const std::filesystem::path& documentFolder);

// The name of a pipe for an office of this process, and the socket the office
// makes for it in /tmp.
std::string NewPipeName();
std::filesystem::path PipeSocket(const std::string& pipeName);
// The sockets of pipes named by NewPipeName in processes that have ended.
void RemoveStalePipes();
// The socket of a pipe of this process whose office has ended (when killed,
// the office leaves it).
void RemovePipeSocket(const std::string& pipeName);

}  // namespace driftsort
