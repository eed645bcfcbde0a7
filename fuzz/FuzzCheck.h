/*
 * Gives the fuzz targets a check that prints the failed condition with its place and aborts, and a
 * way to read the raw input bytes as text.
 */
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string_view>

// A broken invariant is reported like a crash, so libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace driftsort::fuzz {

// The view borrows data without copying, so it must not outlive the input. NUL bytes stay in it,
// because size alone sets the length.
inline std::string_view AsText(const unsigned char* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace driftsort::fuzz
