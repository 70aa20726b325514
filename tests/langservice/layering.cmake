# The language services stand above both the compilers and the widget
# toolkit: no area below them includes them or the player, and none but the
# toolkit itself includes the toolkit.
# cmake -DSRC=<source root>/src -P layering.cmake
set(_below platform support base data files graphics fonts script audio media zorbel gui store)
set(_bad "")
foreach(area ${_below})
  set(_up "langservice|player")
  if(NOT area STREQUAL "gui")
    set(_up "${_up}|gui")
  endif()
  file(GLOB_RECURSE _files ${SRC}/${area}/*.h ${SRC}/${area}/*.cpp ${SRC}/${area}/*.c ${SRC}/${area}/*.g4)
  foreach(f ${_files})
    file(STRINGS ${f} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${_up})/")
    foreach(l ${_lines})
      file(RELATIVE_PATH _rel ${SRC} ${f})
      string(APPEND _bad "  ${_rel}: ${l}\n")
    endforeach()
  endforeach()
endforeach()
if(_bad)
  message(FATAL_ERROR "includes running up from below the language services:\n${_bad}")
endif()
