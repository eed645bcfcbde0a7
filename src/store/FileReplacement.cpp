#include "store/FileReplacement.h"

#include <sqlite3.h>

#include <cstddef>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "common/DurableFiles.h"
#include "common/PathText.h"
#include "store/Database.h"
#include "store/DatabaseFiles.h"

namespace driftsort {

namespace {

// The standard library cannot sync a file to the disk; SQLite's VFS can, on
// every platform it runs on.
class VfsFile {
public:
    explicit VfsFile(const std::filesystem::path& file) : name_(Utf8FromPath(file))
    {
        vfs_ = sqlite3_vfs_find(nullptr);
        if (!vfs_) throw DatabaseError("no file system layer to write " + name_);
        const std::size_t words =
            (std::size_t(vfs_->szOsFile) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
        memory_ = std::make_unique<std::max_align_t[]>(words);
        file_ = reinterpret_cast<sqlite3_file*>(memory_.get());
        int flags = 0;
        const int rc = vfs_->xOpen(vfs_, name_.c_str(), file_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_TRANSIENT_DB, &flags);
        if (rc != SQLITE_OK) {
            Release();
            throw DatabaseError("cannot create " + name_ + ": " + sqlite3_errstr(rc));
        }
    }
    ~VfsFile() { Release(); }
    VfsFile(const VfsFile&) = delete;
    VfsFile& operator=(const VfsFile&) = delete;

    void Write(const char* data, std::size_t size, sqlite3_int64 offset)
    {
        Check(file_->pMethods->xWrite(file_, data, int(size), offset), "writing");
    }
    void Sync() { Check(file_->pMethods->xSync(file_, SQLITE_SYNC_FULL), "syncing"); }

private:
    void Check(int rc, const char* doing)
    {
        if (rc != SQLITE_OK) throw DatabaseError(std::string(doing) + " " + name_ + ": " + sqlite3_errstr(rc));
    }
    void Release()
    {
        if (file_ && file_->pMethods) file_->pMethods->xClose(file_);
        file_ = nullptr;
    }

    std::string name_;  // the VFS keeps a pointer to it until the file is closed
    sqlite3_vfs* vfs_ = nullptr;
    std::unique_ptr<std::max_align_t[]> memory_;
    sqlite3_file* file_ = nullptr;
};

}  // namespace

std::filesystem::path ReplacementFor(const std::filesystem::path& target)
{
    // Being in the same directory as the target keeps the later rename within one file system:
    // "m.db" gives "m.db.new".
    auto p = target;
    p += ".new";
    return p;
}

namespace {

// Writes to through the VFS, private to its owner, with what fill gives, and
// syncs it; a partly written to is removed.
template <class Fill>
void WriteSynced(const std::filesystem::path& to, Fill fill)
{
    std::error_code ec;
    std::filesystem::remove(to, ec);
    try {
        VfsFile out(to);
        // Private before any byte is in it, and writable even when the
        // original is kept read-only.
        std::filesystem::permissions(to, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
        if (ec) throw DatabaseError("cannot make " + Utf8FromPath(to) + " private to its owner: " + ec.message());
        fill(out);
        out.Sync();
    } catch (...) {
        std::filesystem::remove(to, ec);
        throw;
    }
}

}  // namespace

void WriteSyncedCopy(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(from, ec))
        throw DatabaseError("cannot copy " + Utf8FromPath(from) + ": it does not exist");
    std::ifstream in(from, std::ios::binary);
    if (!in) throw DatabaseError("cannot read " + Utf8FromPath(from));
    WriteSynced(to, [&](VfsFile& out) {
        std::vector<char> buffer(64 * 1024);
        sqlite3_int64 offset = 0;
        while (in) {
            in.read(buffer.data(), std::streamsize(buffer.size()));
            const auto n = std::size_t(in.gcount());
            if (n == 0) break;
            out.Write(buffer.data(), n, offset);
            offset += sqlite3_int64(n);
        }
        if (in.bad()) throw DatabaseError("cannot read " + Utf8FromPath(from));
    });
}

void WriteSyncedText(const std::filesystem::path& to, const std::string& text)
{
    WriteSynced(to, [&](VfsFile& out) {
        if (!text.empty()) out.Write(text.data(), text.size(), 0);
    });
}

bool ReplaceDatabaseFile(const std::filesystem::path& replacement, const std::filesystem::path& target)
{
    std::error_code ec;
    bool durable = false;
    for (const char* suffix : SidecarSuffixes) {
        auto sidecar = target;
        sidecar += suffix;
        std::filesystem::remove(sidecar, ec);
        if (ec) throw DatabaseError("cannot remove " + Utf8FromPath(sidecar) + ": " + ec.message());
    }
    try {
        durable = RenameDurably(replacement, target);
    } catch (const std::system_error& e) {
        std::error_code ignored;
        std::filesystem::remove(replacement, ignored);
        throw DatabaseError("cannot replace " + Utf8FromPath(target) + ": " + e.code().message());
    }
    return durable;
}

}  // namespace driftsort
