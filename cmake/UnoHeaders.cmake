# C++ UNO against Debian's LibreOffice SDK. libreoffice-dev ships no headers
# for the office's types: cppumaker generates the ones named into the build.
set(DRIFTSORT_URE_PROGRAM_DIR /usr/lib/libreoffice/program CACHE PATH "LibreOffice's program folder")
set(DRIFTSORT_UNO_SDK_DIR /usr/lib/libreoffice/sdk CACHE PATH "LibreOffice's SDK folder")
find_path(DRIFTSORT_UNO_INCLUDE_DIR NAMES cppuhelper/bootstrap.hxx PATHS /usr/include/libreoffice REQUIRED)
find_program(DRIFTSORT_CPPUMAKER cppumaker PATHS ${DRIFTSORT_UNO_SDK_DIR}/bin NO_DEFAULT_PATH REQUIRED)

# uno_generate_headers(<target> <type>...): the types' headers, with what they
# depend on, in <build>/uno-include, added to <target>'s include path.
function(uno_generate_headers target)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/uno-include)
  set(rdbs ${DRIFTSORT_URE_PROGRAM_DIR}/types.rdb ${DRIFTSORT_URE_PROGRAM_DIR}/types/offapi.rdb)
  set(type_args)
  set(headers)
  foreach(type ${ARGN})
    list(APPEND type_args -T${type})
    string(REPLACE "." "/" header ${type})
    list(APPEND headers ${out}/${header}.hpp)
  endforeach()
  add_custom_command(
    OUTPUT ${headers}
    COMMAND ${DRIFTSORT_CPPUMAKER} -Gc -O${out} ${type_args} ${rdbs}
    DEPENDS ${rdbs}
    COMMENT "Generating UNO headers for ${target}"
    VERBATIM)
  add_custom_target(${target}_uno_headers DEPENDS ${headers})
  add_dependencies(${target} ${target}_uno_headers)
  target_include_directories(${target} SYSTEM PUBLIC ${out} ${DRIFTSORT_UNO_INCLUDE_DIR})
endfunction()
