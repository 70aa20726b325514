# Run by the build (cmake -P, see compileCommands.cmake).
#
# MODE=expand DB=<compile_commands.json>: CMake lists a unity batch as one
# entry; each such entry is replaced by one entry per source of the batch,
# with the batch's command, so that clangd and clang-tidy know every file.
# An entry's text is kept as CMake wrote it; only the batch's file name and
# object name change in it.
#
# MODE=check DB=<compile_commands.json> SOURCES=<file listing sources>: fails
# naming each source that has no entry.

cmake_minimum_required(VERSION 3.25)

if(NOT DB OR NOT EXISTS "${DB}")
  message(FATAL_ERROR "no compile_commands.json at '${DB}'")
endif()
file(READ "${DB}" _json)
string(JSON _count LENGTH "${_json}")

if(MODE STREQUAL "expand")
  # The entries are written out as they come (not gathered in a CMake list,
  # which a ';' in a command would split).
  set(_out "[")
  set(_sep "\n")
  set(_expanded 0)
  math(EXPR _last "${_count} - 1")
  foreach(i RANGE 0 ${_last})
    string(JSON _entry GET "${_json}" ${i})
    string(JSON _file GET "${_entry}" file)
    string(JSON _command GET "${_entry}" command)
    if(NOT _file MATCHES "/Unity/unity_[0-9]+_(cxx|c)\\.(cxx|c)$" OR NOT _command MATCHES " -o ([^ ]*/)Unity/[^ ]+\\.o ")
      string(APPEND _out "${_sep}${_entry}")
      set(_sep ",\n")
      continue()
    endif()
    set(_objdir "${CMAKE_MATCH_1}")
    string(REGEX MATCH " -o [^ ]+\\.o " _object "${_command}")
    file(STRINGS "${_file}" _includes REGEX "^#include \"")
    foreach(_line ${_includes})
      string(REGEX REPLACE "^#include \"(.*)\"$" "\\1" _source "${_line}")
      get_filename_component(_name "${_source}" NAME)
      string(REPLACE "${_file}" "${_source}" _one "${_entry}")
      string(REPLACE "${_object}" " -o ${_objdir}${_name}.o " _one "${_one}")
      string(APPEND _out "${_sep}${_one}")
      set(_sep ",\n")
    endforeach()
    math(EXPR _expanded "${_expanded} + 1")
  endforeach()
  if(_expanded EQUAL 0)
    return()
  endif()
  string(APPEND _out "\n]\n")
  file(WRITE "${DB}.tmp" "${_out}")
  file(RENAME "${DB}.tmp" "${DB}")
elseif(MODE STREQUAL "check")
  set(_known)
  math(EXPR _last "${_count} - 1")
  foreach(i RANGE 0 ${_last})
    string(JSON _file GET "${_json}" ${i} file)
    list(APPEND _known "${_file}")
  endforeach()
  file(STRINGS "${SOURCES}" _sources)
  set(_missing 0)
  foreach(_source ${_sources})
    if(NOT _source IN_LIST _known)
      message("no entry in compile_commands.json: ${_source}")
      math(EXPR _missing "${_missing} + 1")
    endif()
  endforeach()
  list(LENGTH _sources _total)
  if(_missing GREATER 0)
    message(FATAL_ERROR "${_missing} of ${_total} sources have no entry in ${DB}")
  endif()
  message("all ${_total} sources have an entry in ${DB}")
else()
  message(FATAL_ERROR "MODE must be expand or check")
endif()
