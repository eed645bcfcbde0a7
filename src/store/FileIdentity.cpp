#include "store/FileIdentity.h"

#include <fstream>
#include <system_error>

namespace driftsort {

FileIdentity ReadFileIdentity(const std::filesystem::path& file)
{
    FileIdentity id;
    std::error_code ec;
    id.regularFile = std::filesystem::is_regular_file(file, ec);
    if (!id.regularFile) return id;
    id.size = std::filesystem::file_size(file, ec);
    if (ec) return id;
    id.written = std::filesystem::last_write_time(file, ec);
    if (ec) return id;
    std::ifstream in(file, std::ios::binary);
    if (!in) return id;
    char head[IdentityHeadBytes] = {};
    in.read(head, std::streamsize(sizeof head));
    if (in.bad()) return id;
    id.head.assign(head, std::size_t(in.gcount()));
    id.valid = true;
    return id;
}

std::string IdentityChange(const FileIdentity& was, const FileIdentity& now)
{
    if (!now.regularFile) return "it is no longer a file";
    if (!now.valid) return "it cannot be read";
    if (now.size == 0) return "it is empty (0 bytes)";
    if (now.size < was.size)
        return "it has been cut short (" + std::to_string(now.size) + " bytes, was " + std::to_string(was.size) + ")";
    if (now.head != was.head) return "its content has been overwritten by another program";
    if (now.size != was.size || now.written != was.written)
        return "it has been written by another program (size or time changed)";
    return {};
}

}  // namespace driftsort
