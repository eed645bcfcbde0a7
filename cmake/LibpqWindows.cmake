# libpq for Windows: Debian's own source of postgresql-15 (unpacked by `./x windows`), its client
# library cross-built offline and packed into one static library, driftsort::libpq.
include(ExternalProject)

set(pgSource ${DRIFTSORT_THIRD_PARTY_DIR}/postgresql-15)
if(NOT EXISTS ${pgSource}/debian/rules)
  message(FATAL_ERROR "No postgresql-15 source in ${DRIFTSORT_THIRD_PARTY_DIR}: `./x windows` fetches it")
endif()
set(pgWork ${CMAKE_BINARY_DIR}/third_party/postgresql)
set(pgLibrary ${pgWork}/libpq-static.a)
set(pgInclude ${pgWork}/include)
cmake_host_system_information(RESULT hostJobs QUERY NUMBER_OF_LOGICAL_CORES)

# A build beside the unpacked tree (it stays clean). The make files link a DLL; its objects, but
# for the version resource, are the static library, with the two helper libraries they need.
# libpq brings its own small pthread emulation, whose mutex is not the one of the compiler's
# winpthreads: its names are made libpq's own, so each library keeps its own.
set(pgThreadNames pthread_self pthread_setspecific pthread_getspecific pthread_mutex_init pthread_mutex_lock
                  pthread_mutex_unlock)
set(pgRenames)
foreach(name ${pgThreadNames})
  list(APPEND pgRenames --redefine-sym ${name}=driftsort_pq_${name})
endforeach()
ExternalProject_Add(driftsort_libpq_build
  PREFIX ${CMAKE_BINARY_DIR}/third_party/ep
  SOURCE_DIR ${pgSource}
  BINARY_DIR ${pgWork}
  DOWNLOAD_COMMAND ""
  CONFIGURE_COMMAND <SOURCE_DIR>/configure --host=${DRIFTSORT_MINGW_TRIPLE} --without-readline --without-zlib
                    --without-icu CC=${CMAKE_C_COMPILER} --quiet
  BUILD_COMMAND make -C src/interfaces/libpq -j${hostJobs}
        COMMAND sh -c "rm -f libpq-static.a && ${CMAKE_AR} crs libpq-static.a `ls src/interfaces/libpq/*.o | grep -v win32ver.o`"
        COMMAND ${CMAKE_OBJCOPY} ${pgRenames} libpq-static.a
        COMMAND ${CMAKE_COMMAND} -E make_directory ${pgInclude}
        COMMAND ${CMAKE_COMMAND} -E copy <SOURCE_DIR>/src/interfaces/libpq/libpq-fe.h <SOURCE_DIR>/src/include/postgres_ext.h
                ${pgWork}/src/include/pg_config_ext.h ${pgInclude}
  INSTALL_COMMAND ""
  LOG_CONFIGURE ON LOG_BUILD ON LOG_OUTPUT_ON_FAILURE ON
  BUILD_BYPRODUCTS ${pgLibrary} ${pgWork}/src/common/libpgcommon_shlib.a ${pgWork}/src/port/libpgport_shlib.a)

add_library(driftsort_libpq INTERFACE)
add_dependencies(driftsort_libpq driftsort_libpq_build)
file(MAKE_DIRECTORY ${pgInclude})
target_include_directories(driftsort_libpq SYSTEM INTERFACE ${pgInclude})
target_link_libraries(driftsort_libpq INTERFACE ${pgLibrary} ${pgWork}/src/common/libpgcommon_shlib.a
                                                ${pgWork}/src/port/libpgport_shlib.a secur32 ws2_32 shell32)
add_library(driftsort::libpq ALIAS driftsort_libpq)
