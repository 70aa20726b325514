# compile_commands.json for editors and reviewers (clangd, clang-tidy): with
# unity batches CMake names only the batch files, so the build rewrites the
# list with one entry per source, each with its batch's command (see
# compileCommandsScript.cmake). It runs again whenever CMake writes the list.
if(CMAKE_EXPORT_COMPILE_COMMANDS)
  set(_db ${CMAKE_BINARY_DIR}/compile_commands.json)
  set(_stamp ${CMAKE_BINARY_DIR}/compile_commands.stamp)
  add_custom_command(
    OUTPUT ${_stamp}
    COMMAND ${CMAKE_COMMAND} -DMODE=expand -DDB=${_db} -P ${CMAKE_CURRENT_LIST_DIR}/compileCommandsScript.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
    DEPENDS ${_db} ${CMAKE_CURRENT_LIST_DIR}/compileCommandsScript.cmake
    COMMENT "Listing every source in compile_commands.json"
    VERBATIM)
  add_custom_target(brn_compile_commands ALL DEPENDS ${_stamp})

  # A test that every source of the areas, the suites and the tools has an
  # entry; it runs once the directories have added their targets.
  function(_brn_compile_commands_test)
    if(NOT BRN_TESTS)
      return()
    endif()
    file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.cpp ${PROJECT_SOURCE_DIR}/src/*.c
         ${PROJECT_SOURCE_DIR}/tests/*.cpp ${PROJECT_SOURCE_DIR}/tests/*.c ${PROJECT_SOURCE_DIR}/tools/*.cpp
         ${PROJECT_SOURCE_DIR}/tools/*.c)
    list(JOIN _sources "\n" _text)
    file(WRITE ${CMAKE_BINARY_DIR}/compile_commands.sources "${_text}\n")
    add_test(NAME tool_compile_commands_complete
             COMMAND ${CMAKE_COMMAND} -DMODE=check -DDB=${CMAKE_BINARY_DIR}/compile_commands.json
                     -DSOURCES=${CMAKE_BINARY_DIR}/compile_commands.sources
                     -P ${PROJECT_SOURCE_DIR}/cmake/compileCommandsScript.cmake)
  endfunction()
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _brn_compile_commands_test)
endif()
