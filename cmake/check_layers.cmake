# The include rules of the layers, checked on every build (cmake -P, run by
# the cardix_layers target before any library compiles). Each folder is one
# library; a file may include headers of its own folder, of the folder right
# below it and of text/, nothing else:
#
#   game -> door -> drivers -> platform,  and text/ (pure helpers) under all
#
# An include that goes up or skips a layer fails the build, and so does a
# name of a lower layer spelled in a layer that may not use it (door/ gets
# the host services as drivers:: names from drivers/host.h, game/ gets them
# as door:: names from door/host.h). Usage: cmake -DSOURCE_DIR=... -DSTAMP=...
# -P check_layers.cmake
cmake_minimum_required(VERSION 3.20)
set(layers text platform drivers door game)
set(may_include_text text)
set(may_include_platform platform text)
set(may_include_drivers drivers platform text)
set(may_include_door door drivers text)
set(may_include_game game door text)
set(may_not_name_text "platform|drivers|game")
set(may_not_name_platform "drivers|game")
set(may_not_name_drivers "game")
set(may_not_name_door "platform|game")
set(may_not_name_game "platform|drivers")

set(faults "")
foreach(layer IN LISTS layers)
  file(GLOB files ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
  foreach(file IN LISTS files)
    file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
    file(STRINGS ${file} lines)
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
        set(header ${CMAKE_MATCH_1})
        if(header MATCHES "\\.\\./")
          list(APPEND faults "${name}:${number}: includes \"${header}\" by a relative path up")
        elseif(header MATCHES "^([^/]+)/")
          set(folder ${CMAKE_MATCH_1})
          if(NOT folder IN_LIST may_include_${layer})
            list(APPEND faults "${name}:${number}: ${layer}/ may not include \"${header}\"")
          endif()
        endif()
      else()
        string(REGEX REPLACE "//.*" "" code "${line}")
        if(code MATCHES "(^|[^A-Za-z0-9_:])(${may_not_name_${layer}})::")
          list(APPEND faults "${name}:${number}: ${layer}/ may not name ${CMAKE_MATCH_2}::")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Layer rules broken (game -> door -> drivers -> platform, text/ under all):\n  ${text}")
endif()
file(TOUCH ${STAMP})
