# libharu for the Windows copies of the printed lists: Debian's own source
# (unpacked by `./x windows`), built offline into a static library,
# driftsort::hpdf. Text pages only: without libpng and zlib.
include(ExternalProject)

if(NOT EXISTS ${DRIFTSORT_THIRD_PARTY_DIR}/libharu/debian/rules)
  message(FATAL_ERROR "No libharu source in ${DRIFTSORT_THIRD_PARTY_DIR}: `./x windows` fetches it")
endif()
set(haruSource ${DRIFTSORT_THIRD_PARTY_DIR}/libharu)
set(haruWork ${CMAKE_BINARY_DIR}/third_party/libharu)
set(haruLibrary ${haruWork}/src/libhpdfs.a)

# The unpacked tree ships a generated hpdf_config.h that would say libpng is
# there; the defines say it is not.
set(haruDefines "-DLIBHPDF_HAVE_NOPNGLIB -DLIBHPDF_HAVE_NOZLIB")
ExternalProject_Add(driftsort_haru_build
  PREFIX ${CMAKE_BINARY_DIR}/third_party/ep
  SOURCE_DIR ${haruSource}
  BINARY_DIR ${haruWork}
  DOWNLOAD_COMMAND ""
  CMAKE_ARGS -G Ninja -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
             -DLIBHPDF_SHARED=OFF -DLIBHPDF_STATIC=ON -DLIBHPDF_EXAMPLES=OFF
             -DCMAKE_DISABLE_FIND_PACKAGE_ZLIB=ON -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON
             "-DCMAKE_C_FLAGS=${haruDefines} -w"
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target hpdfs
  INSTALL_COMMAND ""
  LOG_CONFIGURE ON LOG_BUILD ON LOG_OUTPUT_ON_FAILURE ON
  BUILD_BYPRODUCTS ${haruLibrary})

add_library(driftsort_hpdf STATIC IMPORTED GLOBAL)
set_target_properties(driftsort_hpdf PROPERTIES IMPORTED_LOCATION ${haruLibrary})
target_include_directories(driftsort_hpdf SYSTEM INTERFACE ${haruSource}/include)
target_compile_definitions(driftsort_hpdf INTERFACE LIBHPDF_HAVE_NOPNGLIB LIBHPDF_HAVE_NOZLIB)
add_dependencies(driftsort_hpdf driftsort_haru_build)
add_library(driftsort::hpdf ALIAS driftsort_hpdf)
