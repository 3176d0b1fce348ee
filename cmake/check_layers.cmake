# The include rules of the layers, checked on every build (cmake -P, run by
# the cardix_layers target before any library compiles). Each folder is one
# library; a file may include headers of its own folder, of the folder right
# below it and of text/, and of the one declared edge past that:
#
#   game -> door -> drivers -> platform,  and text/ (pure helpers) under all
#   door -> platform: the host services (clock, files, log, signals, shell,
#                     terminal and socket checks, the game server's connection,
#                     node pool and password hashes), the headers listed below
#   game -> platform: the clock and file work (files and locks, the mailer's
#                     directories, new files, why a file cannot be used), and
#                     password hashes (--hash-password)
#
# An include that goes up or skips a layer outside its edge fails the build,
# in either form ("door/x.h" or <door/x.h>), and so does a name of a lower
# layer used in a layer that may not use it: spelled out (drivers::Name),
# through a namespace alias (namespace d = drivers;) or a using-directive
# (using namespace drivers;). tests/layers/ holds small trees that break each
# rule, and one that keeps them all.
# Usage: cmake -DSOURCE_DIR=... -DSTAMP=... -P check_layers.cmake
cmake_minimum_required(VERSION 3.20)
set(layers text platform drivers door game)
set(may_include_text text)
set(may_include_platform platform text)
set(may_include_drivers drivers platform text)
set(may_include_door door drivers text)
set(may_include_game game door text)
# The edges past the layer below: exactly these headers of that folder.
set(edge_door platform/access.h platform/clock.h platform/descriptors.h platform/files.h
    platform/log_file.h platform/new_files.h platform/password_hash.h platform/poller.h
    platform/quick_replace.h
    platform/server_line.h platform/shell.h platform/signals.h platform/spool.h
    platform/terminal.h)
set(edge_game platform/access.h platform/clock.h platform/files.h platform/new_files.h
    platform/password_hash.h platform/spool.h)
set(may_not_name_text "platform|drivers|game")
set(may_not_name_platform "drivers|game")
set(may_not_name_drivers "game")
set(may_not_name_door "game")
set(may_not_name_game "drivers")

set(faults "")
foreach(layer IN LISTS layers)
  file(GLOB files ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
  set(names "${may_not_name_${layer}}")
  foreach(file IN LISTS files)
    file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
    file(STRINGS ${file} lines)
    set(number 0)
    # The code of the file without its line comments, lines kept apart by
    # newlines, for the statements that may run over lines.
    set(code "")
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      string(REGEX REPLACE "//.*" "" line_code "${line}")
      string(APPEND code "${line_code}\n")
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]*)[\">]")
        set(form ${CMAKE_MATCH_1})
        set(header ${CMAKE_MATCH_2})
        if(form STREQUAL "<")
          set(shown "<${header}>")
        else()
          set(shown "\"${header}\"")
        endif()
        if(header MATCHES "\\.\\./")
          list(APPEND faults "${name}:${number}: includes ${shown} by a relative path up")
        elseif(header MATCHES "^([^/]+)/")
          set(folder ${CMAKE_MATCH_1})
          # A system header in angle brackets (<sys/types.h>) is no layer's.
          if((form STREQUAL "\"" OR folder IN_LIST layers) AND NOT folder IN_LIST may_include_${layer}
             AND NOT header IN_LIST edge_${layer})
            list(APPEND faults "${name}:${number}: ${layer}/ may not include ${shown}")
          endif()
        endif()
      elseif(line_code MATCHES "(^|[^A-Za-z0-9_:])(::[ \t]*)?(${names})[ \t]*::")
        list(APPEND faults "${name}:${number}: ${layer}/ may not name ${CMAKE_MATCH_3}::")
      endif()
    endforeach()
    # namespace x = game;  namespace x = ::game::detail;  using namespace game;
    set(ws "[ \t\r\n]")
    set(rest "${code}")
    set(offset 0)
    while(rest MATCHES "(namespace${ws}+[A-Za-z_][A-Za-z0-9_]*${ws}*=|using${ws}+namespace)${ws}*(::${ws}*)?(${names})([^A-Za-z0-9_]|$)")
      set(found "${CMAKE_MATCH_0}")
      set(target "${CMAKE_MATCH_3}")
      set(kind "an alias of")
      if(found MATCHES "^using")
        set(kind "a using-directive of")
      endif()
      string(FIND "${rest}" "${found}" at)
      string(SUBSTRING "${rest}" 0 ${at} before)
      string(REGEX MATCHALL "\n" breaks "${before}")
      list(LENGTH breaks count)
      math(EXPR offset "${offset} + ${count}")
      math(EXPR line_number "${offset} + 1")
      list(APPEND faults "${name}:${line_number}: ${layer}/ may not make ${kind} ${target}::")
      string(LENGTH "${found}" length)
      math(EXPR after "${at} + ${length}")
      string(SUBSTRING "${rest}" ${after} -1 rest)
      string(REGEX MATCHALL "\n" breaks "${found}")
      list(LENGTH breaks count)
      math(EXPR offset "${offset} + ${count}")
    endwhile()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Layer rules broken (game -> door -> drivers -> platform, text/ under all, the declared edges to platform/):\n  ${text}")
endif()
file(TOUCH ${STAMP})
