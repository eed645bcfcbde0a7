#include "common/DurableFiles.h"

#include <windows.h>

#include <system_error>

namespace driftsort {

// A folder opened for writing can be flushed on NTFS; where it cannot be
// opened so (another file system, too few rights), the file system's own
// journal keeps its names.
void SyncFolder(const std::filesystem::path& folder)
{
    HANDLE handle = CreateFileW(folder.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    FlushFileBuffers(handle);
    CloseHandle(handle);
}

// Write-through: the call returns once the rename is on the disk.
bool RenameDurably(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw std::system_error(int(GetLastError()), std::system_category(),
                                "cannot rename " + from.string() + " to " + to.string());
    return true;
}

}  // namespace driftsort
