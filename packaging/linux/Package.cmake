# The Debian package driftsort_<version>_amd64.deb, the component deb: the
# program and its tools in /usr/lib/driftsort with the tools also on the PATH,
# the files each user's data folder is made from in /usr/share/driftsort
# (the program looks for them at ../../share/driftsort from its own folder, so
# that an unpacked package works where it is), the autostart and menu
# entries, the icon, the manual pages, the changelog and the copyright.
set(linux ${CMAKE_CURRENT_LIST_DIR})
set(deb ${CMAKE_CURRENT_BINARY_DIR}/deb)
set(debOnly COMPONENT deb EXCLUDE_FROM_ALL)
set(readableFile OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

install(TARGETS ${programs} RUNTIME DESTINATION lib/driftsort ${debOnly})
install(TARGETS ${modules} LIBRARY DESTINATION lib/driftsort/modules PERMISSIONS ${readableFile} ${debOnly})
set(tools ${programs})
list(REMOVE_ITEM tools DriftSort)
install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")" ${debOnly})
foreach(tool IN LISTS tools)
  install(CODE "file(CREATE_LINK ../lib/driftsort/${tool} \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${tool}\" SYMBOLIC)"
          ${debOnly})
endforeach()

# The settings a data folder starts with. The data password opens the
# package's blank database and template only; it is the same in every
# installation of the package, so this file is no secret and is readable by
# all; each user's copy is made owner-only.
driftsort_text_file(${deb}/installation.ini
"; The settings each user's data folder starts with (~/.local/share/driftsort).
; The program reads the copy there, which its first start makes, readable by
; its owner only. See driftsort(1).
[folders]
; drive e: and the host folder; a relative folder is taken from the data folder
DriveE=E
HostFolder=/opt/Ostervane/Ostervane
[database]
DataPassword=${DRIFTSORT_DATA_PASSWORD}
")
install(FILES ${files}/DDatak.mdb ${files}/DReport.xls ${files}/abc.ini ${files}/NewTest_N.SPJ ${deb}/installation.ini
        DESTINATION share/driftsort PERMISSIONS ${readableFile} ${debOnly})

install(FILES ${linux}/driftsort.desktop DESTINATION share/applications ${debOnly})
install(FILES ${linux}/driftsort-autostart.desktop DESTINATION /etc/xdg/autostart RENAME driftsort.desktop ${debOnly})
install(FILES ${linux}/driftsort.svg DESTINATION share/icons/hicolor/scalable/apps ${debOnly})
install(FILES ${linux}/copyright DESTINATION share/doc/driftsort ${debOnly})
install(FILES ${linux}/lintian-overrides DESTINATION share/lintian/overrides RENAME driftsort ${debOnly})

# Manual pages and the changelog, compressed as Debian wants them.
find_program(DRIFTSORT_GZIP gzip REQUIRED)
set(compressed)
file(GLOB pages RELATIVE ${linux}/man CONFIGURE_DEPENDS ${linux}/man/*.1)
foreach(page IN LISTS pages)
  add_custom_command(
    OUTPUT ${deb}/man/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${deb}/man
    COMMAND sh -c "'${DRIFTSORT_GZIP}' -9n < '${linux}/man/${page}' > '${deb}/man/${page}.gz'"
    DEPENDS ${linux}/man/${page}
    VERBATIM)
  list(APPEND compressed ${deb}/man/${page}.gz)
  install(FILES ${deb}/man/${page}.gz DESTINATION share/man/man1 ${debOnly})
endforeach()
add_custom_command(
  OUTPUT ${deb}/changelog.Debian.gz
  COMMAND sh -c "'${DRIFTSORT_GZIP}' -9n < '${linux}/changelog' > '${deb}/changelog.Debian.gz'"
  DEPENDS ${linux}/changelog
  VERBATIM)
list(APPEND compressed ${deb}/changelog.Debian.gz)
install(FILES ${deb}/changelog.Debian.gz DESTINATION share/doc/driftsort ${debOnly})
add_custom_target(driftsort_package_files ALL DEPENDS ${compressed})

set(debianRevision 1)
file(STRINGS ${linux}/changelog newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^driftsort \\(${PROJECT_VERSION}-${debianRevision}\\) ")
  message(FATAL_ERROR "packaging/linux/changelog has no entry for ${PROJECT_VERSION}-${debianRevision} on top")
endif()

# The autostart entry is a file in /etc: the administrator's changes survive an upgrade.
file(CONFIGURE OUTPUT ${deb}/control/conffiles CONTENT "/etc/xdg/autostart/driftsort.desktop\n")

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL deb)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME driftsort)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${debianRevision})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${DRIFTSORT_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION
    "DriftSort sits beside a component test station. The station's host test-control
application sends it the readings of up to 768 components at room, low and
high temperature over the session bus; DriftSort stores them in a
password-protected database, judges each component by the drift of its low
and high readings from its room reading, shows the results in a grid in
which failing components are red, writes spreadsheet reports through
LibreOffice Calc and prints the lists of failing or passing components.
It starts at logon, hidden in the notification area.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Besides the libraries: the office that writes the reports, and a session bus for the channel.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libreoffice-calc-nogui | libreoffice-calc, default-dbus-session-bus | dbus-session-bus")
# The print system for the printed lists, the Song face they are printed in, the grid's Chinese glyphs, and
# libpq, which the fleet upload and driftsort-fleet load when a [fleet] section asks for a server.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups, fonts-arphic-uming, fonts-wqy-microhei, libpq5")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${deb}/control/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
