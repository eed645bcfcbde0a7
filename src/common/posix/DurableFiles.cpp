/*
 * Makes renames last through a crash on POSIX: the new and old names live in their folders, so
 * these are fsynced after the rename.
 */
#include "common/DurableFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace driftsort {

namespace {

std::filesystem::path FolderOf(const std::filesystem::path& file)
{
    const auto folder = file.parent_path();
    // A bare name such as a.ini has an empty parent, which open would reject; it lies in the
    // current folder.
    return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

void SyncFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open the folder " + folder.string());
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    // close may overwrite errno, so the result of fsync is kept first.
    const int error = errno;
    ::close(fd);
    // File systems that keep no folder of their own to sync say so; nothing is lost there.
    if (rc != 0 && error != EINVAL && error != ENOTSUP)
        throw std::system_error(error, std::generic_category(), "cannot sync the folder " + folder.string());
}

bool RenameDurably(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::filesystem::rename(from, to);
    // The rename has already taken effect here, so a failed sync returns false instead of
    // throwing.
    try {
        SyncFolder(FolderOf(to));
        if (FolderOf(from) != FolderOf(to)) SyncFolder(FolderOf(from));
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

}  // namespace driftsort
