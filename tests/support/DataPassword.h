#pragma once

namespace driftsort::test {

// The data password that the build keys the installation's files with
// (DRIFTSORT_DATA_PASSWORD), for the files the tests make themselves.
inline constexpr const char* Password = DRIFTSORT_TEST_DATA_PASSWORD;

}  // namespace driftsort::test
