/*
 * Asks Windows for the running program's path, enlarging the buffer until it fits.
 */
#include "common/ProgramFile.h"

#include <windows.h>

#include <string>

namespace driftsort {

std::filesystem::path RunningProgramFile()
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer);
        }
        // A result as long as the buffer means a cut-off path; 260 characters become 520.
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace driftsort
