# Run by CPack once the components are staged: writes the uninstaller's list
# of the installation's own files, those of the program and own components,
# so that it removes what the installer put there and nothing of the station.
if(NOT CPACK_GENERATOR STREQUAL "NSIS")
  return()
endif()
set(text "!macro RemoveInstallationFiles\n")
foreach(component program own)
  file(GLOB_RECURSE staged LIST_DIRECTORIES false RELATIVE "${CPACK_TEMPORARY_DIRECTORY}/${component}"
       "${CPACK_TEMPORARY_DIRECTORY}/${component}/*")
  list(SORT staged)
  foreach(file IN LISTS staged)
    string(REPLACE "/" "\\" file "${file}")
    string(APPEND text "  Delete \"$INSTDIR\\${file}\"\n"
                       "  IfFileExists \"$INSTDIR\\${file}\" 0 +2\n"
                       "    DetailPrint \"could not remove $INSTDIR\\${file}\"\n")
  endforeach()
endforeach()
string(APPEND text "!macroend\n")
file(WRITE "${CPACK_TOPLEVEL_DIRECTORY}/driftsort-uninstall.nsh" "${text}")
