# What `cmake --install` puts where, and the Debian package CPack makes of it
# (`cpack -G DEB` in the build directory): the program under games/, the man
# page, the licence as Debian's copyright file, the changelog, the README,
# the guides and the sample configuration and drop files under the doc
# directory.
include(GNUInstallDirs)

# Debian puts games in /usr/games (and /usr/local/games for what is
# installed by hand), with their man pages in section 6.
set(CARDIX_INSTALL_GAMESDIR games CACHE STRING
  "Where the program is installed, under the prefix (games: /usr/games in the package)")
install(TARGETS cardix RUNTIME DESTINATION ${CARDIX_INSTALL_GAMESDIR})

# The Maintainer field of the package: whoever builds and hands it out, set
# with -DCARDIX_MAINTAINER="Name <address>". The default is what Debian's
# own tools take, DEBFULLNAME and DEBEMAIL from the environment, and without
# them the project's name at example.org (a domain reserved for examples, so
# that no one's real address ends up in a package nobody set).
set(cardix_default_maintainer "The Cardix developers <cardix@example.org>")
if(NOT "$ENV{DEBEMAIL}" STREQUAL "")
  if("$ENV{DEBEMAIL}" MATCHES "<")
    set(cardix_default_maintainer "$ENV{DEBEMAIL}")
  elseif(NOT "$ENV{DEBFULLNAME}" STREQUAL "")
    set(cardix_default_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  else()
    set(cardix_default_maintainer "The Cardix developers <$ENV{DEBEMAIL}>")
  endif()
endif()
set(CARDIX_MAINTAINER "${cardix_default_maintainer}" CACHE STRING
  "The Maintainer field of the Debian package: \"Name <address>\" (default: DEBFULLNAME <DEBEMAIL>)")
if(NOT CARDIX_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<> ]+>$")
  message(FATAL_ERROR "CARDIX_MAINTAINER must read \"Name <address>\", not \"${CARDIX_MAINTAINER}\"")
endif()

# Debian keeps man pages and changelogs compressed; -n leaves the time out,
# so the package is the same from one build to the next.
find_program(CARDIX_GZIP gzip REQUIRED)
set(cardix_gzipped "")
foreach(pair "docs/cardix.6;cardix.6.gz" "packaging/changelog;changelog.gz")
  list(GET pair 0 from)
  list(GET pair 1 to)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${to}
    COMMAND ${CARDIX_GZIP} -9nc ${CMAKE_SOURCE_DIR}/${from} > ${CMAKE_BINARY_DIR}/${to}
    DEPENDS ${CMAKE_SOURCE_DIR}/${from}
    VERBATIM)
  list(APPEND cardix_gzipped ${CMAKE_BINARY_DIR}/${to})
endforeach()
add_custom_target(cardix_man ALL DEPENDS ${cardix_gzipped})

# The changelog's newest entry is this version, or the package would say
# one thing and its changelog another.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog cardix_changelog_top LIMIT_COUNT 1)
if(NOT cardix_changelog_top MATCHES "^cardix \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with \"${cardix_changelog_top}\": "
                      "its newest entry must be version ${PROJECT_VERSION}")
endif()

# Debian's copyright file (machine-readable, DEP-5) made from LICENSE: the
# holder from its copyright line, the terms from the paragraph after it,
# each line indented and an empty line written as " .".
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/packaging/copyright.in)
file(READ ${CMAKE_SOURCE_DIR}/LICENSE cardix_license)
if(NOT cardix_license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE has no \"Copyright (c) ...\" line followed by its terms")
endif()
set(CARDIX_COPYRIGHT "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n\n" "\n.\n" CARDIX_LICENSE_TEXT "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " CARDIX_LICENSE_TEXT " ${CARDIX_LICENSE_TEXT}")
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright.in ${CMAKE_BINARY_DIR}/copyright @ONLY)

install(FILES ${CMAKE_BINARY_DIR}/cardix.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_BINARY_DIR}/copyright ${CMAKE_BINARY_DIR}/changelog.gz
  README.md docs/sysop-guide.md docs/league.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/images DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs OPTIONAL)
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  PATTERN .gitattributes EXCLUDE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cardix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${CARDIX_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CARDIX_MAINTAINER})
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

# ---- The game server: the web page, systemd's units, the cardix user ----
#
# The web page (share/cardix/web) goes to /usr/share/cardix/web, which the
# cardix-web service hands websockify as its --web root. Beside the page's
# own files it holds links to what Debian packages: xterm.js 3.8's modules
# (node-xterm; libjs-xterm's browser bundle in Debian 12 cannot load by
# itself), xterm.css (libjs-xterm) and the IBM VGA font (fonts-pc). The
# build tree gets the same directory for the tests, its links absolute.
set(CARDIX_WEB_LINKS
  "xterm=/usr/share/nodejs/xterm"
  "xterm.css=/usr/share/javascript/xterm/xterm.css"
  "vga.ttf=/usr/share/fonts/pc/Px_IBM_VGA8.ttf")
file(GLOB cardix_web_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/share/cardix/web/*)
set(CARDIX_WEB_DIR ${CMAKE_BINARY_DIR}/share/cardix/web)
file(REMOVE_RECURSE ${CARDIX_WEB_DIR})
file(MAKE_DIRECTORY ${CARDIX_WEB_DIR})
foreach(file IN LISTS cardix_web_files)
  get_filename_component(name ${file} NAME)
  file(CREATE_LINK ${file} ${CARDIX_WEB_DIR}/${name} SYMBOLIC)
endforeach()
install(FILES ${cardix_web_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/cardix/web)
foreach(link IN LISTS CARDIX_WEB_LINKS)
  string(REGEX REPLACE "=.*" "" name "${link}")
  string(REGEX REPLACE "^[^=]*=" "" target "${link}")
  file(CREATE_LINK ${target} ${CARDIX_WEB_DIR}/${name} SYMBOLIC)
  # Relative in the package, as Debian wants its links, worked out at
  # install time from wherever the prefix puts the page.
  install(CODE "
    set(web \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/cardix/web\")
    file(RELATIVE_PATH to \"\${web}\" \"${target}\")
    file(CREATE_LINK \"\${to}\" \"\$ENV{DESTDIR}\${web}/${name}\" SYMBOLIC)
    message(STATUS \"Installing link: \$ENV{DESTDIR}\${web}/${name} -> \${to}\")")
endforeach()

# The units, all disabled until the sysop enables one, with the program's
# installed path filled in at install time; the cardix system user and
# group and the game directory /var/games/cardix they own, made by
# systemd-sysusers and systemd-tmpfiles from the files below when the
# package is configured, as Debian's packages do it.
file(GLOB cardix_units CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/systemd/*.socket
     ${CMAKE_SOURCE_DIR}/packaging/systemd/*.service)
foreach(unit IN LISTS cardix_units)
  get_filename_component(name ${unit} NAME)
  install(CODE "
    set(CARDIX_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CARDIX_INSTALL_GAMESDIR}/cardix\")
    set(to \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/${name}\")
    message(STATUS \"Installing: \${to}\")
    configure_file(\"${unit}\" \"\${to}\" @ONLY)")
endforeach()
install(FILES packaging/sysusers.conf DESTINATION lib/sysusers.d RENAME cardix.conf)
install(FILES packaging/tmpfiles.conf DESTINATION lib/tmpfiles.d RENAME cardix.conf)
install(FILES docs/game-server.md docs/game-server-login.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/postinst
    ${CMAKE_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# What the game server's ways in use; a BBS's door needs none of it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "websockify, node-xterm, libjs-xterm, fonts-pc, openssh-server")

include(CPack)
