# What `cmake --install` puts where, and the Debian package CPack makes of it
# (`cpack -G DEB` in the build directory): the program, the man page, the
# guide and the sample configuration and drop files under the doc directory.
include(GNUInstallDirs)

# Debian keeps man pages compressed; -n leaves the time out, so the package
# is the same from one build to the next.
find_program(CARDIX_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/cardix.6.gz
  COMMAND ${CARDIX_GZIP} -9nc ${CMAKE_SOURCE_DIR}/docs/cardix.6 > ${CMAKE_BINARY_DIR}/cardix.6.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/cardix.6
  VERBATIM)
add_custom_target(cardix_man ALL DEPENDS ${CMAKE_BINARY_DIR}/cardix.6.gz)
install(FILES ${CMAKE_BINARY_DIR}/cardix.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES README.md docs/sysop-guide.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/images DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs OPTIONAL)
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  PATTERN .gitattributes EXCLUDE)

set(CARDIX_PACKAGE_MAINTAINER "Cardix maintainers <cardix@localhost>"
  CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cardix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${CARDIX_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "solitaire card game door for bulletin board systems")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Cardix is a solitaire card game that a BBS starts for one caller at a time.\n"
  "It reads the drop files of PCBoard, DOOR.SYS, DORINFO, Wildcat and DOOR32.SYS\n"
  "BBSes, speaks to the caller on standard I/O, a telnet socket or a serial\n"
  "device, shows the sysop the call with a status line, keeps a month-long\n"
  "league in a data file shared by all nodes and writes bulletins as text,\n"
  "ANSI and a web page.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The runtime dependencies come from the libraries the program links
# (dpkg-shlibdeps), so they are right on every architecture.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build[^/]*/" "/\\\\.git/")
include(CPack)
