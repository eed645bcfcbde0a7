# GoogleTest for the Windows build: a MinGW package if there is one, else Debian's source.
find_package(GTest QUIET)
if(GTest_FOUND)
  return()
endif()

set(DRIFTSORT_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest source tree (Debian's googletest package)")
if(NOT EXISTS ${DRIFTSORT_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest for Windows: install Debian's googletest package")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${DRIFTSORT_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/third_party/googletest EXCLUDE_FROM_ALL SYSTEM)
foreach(target gtest gtest_main gmock gmock_main)
  # Third-party code: the project's warning set is not its contract.
  set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS -w)
  if(NOT TARGET GTest::${target})
    add_library(GTest::${target} ALIAS ${target})
  endif()
endforeach()
