# DriftSort-setup.exe: CPack's NSIS generator with the template beside this
# file, from the components program, own, station and settings.
set(CPACK_GENERATOR NSIS)
set(CPACK_COMPONENTS_ALL program own station settings)
set(CPACK_PACKAGE_FILE_NAME DriftSort-setup)
set(CPACK_PACKAGE_INSTALL_DIRECTORY DriftSort)
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/UninstallList.cmake)
