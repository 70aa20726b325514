# Helpers shared by the areas' CMakeLists.

# Build time: CI builds everything from nothing on two cores, so the libraries
# and the test suites compile their sources in batches (one compiler run reads
# the shared headers once for several files). BRN_UNITY=OFF compiles file by
# file, e.g. to check that each file includes what it uses.
option(BRN_UNITY "Compile the libraries and test suites in batches of sources" ON)
set(BRN_UNITY_BATCH 8 CACHE STRING "Sources per batch when BRN_UNITY is on")

# Names in a source's anonymous namespace (and its static functions) must be
# unique in its library or suite, as its batch-mates change when files are added.
# These sources still share such names (or a using-directive) with others of
# their target and compile alone, each in a compiler run of its own; the rest
# of their targets is batched.
set(BRN_UNITY_ALONE
  src/data/brennacobject.cpp
  src/data/brnlinks.cpp
  src/data/brnobjref.cpp
  src/data/migration/steps_110_113.cpp
  src/data/migration/steps_114_172.cpp
  src/data/migration/steps_179_206.cpp
  src/data/schema/textcollectors.cpp
  src/data/tablemerge.cpp
  src/player/action/actionCommands59.cpp
  src/player/action/actionCommandsFlow.cpp
  src/player/action/actionCommandsState.cpp
  src/player/action/actionGame.cpp
  src/player/animation/animationGame.cpp
  src/player/control/gameScripts.cpp
  src/player/devtools/consoleGui.cpp
  src/player/devtools/debuggerLua.cpp
  src/player/interface/interfaceGame.cpp
  src/player/object/objectManager.cpp
  src/player/object/objectPhysics.cpp
  src/player/scene/sceneEvth.cpp
  src/player/scene/sceneGame.cpp
  src/player/scene/sceneLook.cpp
  src/player/scripting/drawZorbel.cpp
  src/player/scripting/storeLua.cpp
  src/zorbel/gen/ZorbelGenBodies.cpp
  src/zorbel/gen/ZorbelGenCalls.cpp
  src/zorbel/gen/ZorbelGenStatements.cpp
  src/zorbel/gen/ZorbelGenTailCalls.cpp
  src/zorbel/gen/ZorbelGenValues.cpp
  src/zorbel/runtime/ZorbelArrays.cpp
  src/zorbel/runtime/ZorbelSchemaClasses.cpp
  src/zorbel/runtime/catalogue/ZorbelCatalogue.cpp
  src/zorbel/runtime/library/ZbDynLib.cpp
  src/zorbel/runtime/library/ZbFiles.cpp
  src/zorbel/runtime/library/ZbJson.cpp
  src/zorbel/zbNodes.cpp
  tests/player/character/characterWalk_test.cpp
  tests/player/devtools/consoleGame_test.cpp
  tests/player/devtools/consoleGui_test.cpp
  tests/player/devtools/consoleOverlays_test.cpp
  tests/player/devtools/console_test.cpp
  tests/player/devtools/diagnostics_test.cpp
  tests/player/dialog_gl_test.cpp
  tests/player/main/actionsRun_test.cpp
  tests/player/main/charactersRun_test.cpp
  tests/player/main/conditionsRun_test.cpp
  tests/player/main/consoleRun_test.cpp
  tests/player/main/debuggerProcess_test.cpp
  tests/player/main/fontAtlasRun_test.cpp
  tests/player/main/interfacesRun_test.cpp
  tests/player/main/lazyLibrariesRun_test.cpp
  tests/player/main/menuSceneRun_test.cpp
  tests/player/main/playerProcess_test.cpp
  tests/player/main/savegameFunctionsRun_test.cpp
  tests/player/main/sceneInteractionRun_test.cpp
  tests/player/main/sceneObjectsRun_test.cpp
  tests/player/main/scriptLibraryRun_test.cpp
  tests/player/main/textHooksRun_test.cpp
  tests/player/main/viewRun_test.cpp
  tests/player/main/zorbelLibraryRun_test.cpp
  tests/player/object/objectManager_test.cpp
  tests/player/object/objectPhysics_test.cpp
  tests/player/scene/sceneGame_test.cpp
  tests/player/scene/sceneLook_test.cpp
  tests/player/scene/sceneObjects_test.cpp
  tests/player/way/wayRecorded_test.cpp
)

# brn_batched(TARGET): the target compiles in batches when BRN_UNITY is on.
function(brn_batched target)
  if(BRN_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${BRN_UNITY_BATCH})
    get_target_property(_srcs ${target} SOURCES)
    foreach(_src ${_srcs})
      file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_src})
      if(_rel IN_LIST BRN_UNITY_ALONE)
        set_source_files_properties(${_src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
    # A batch includes its sources, so GCC takes fixtures in anonymous
    # namespaces for header types and warns about each test deriving from
    # one; within one batch file that is harmless.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# The linker: lld where the compiler can use it (much faster than ld.bfd on
# these debug-info-heavy programs), else the default one.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld BRN_HAVE_LLD)
if(BRN_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# brn_library(NAME SOURCES_DIR [DEPS ...]): a static library of every .cpp/.c in
# the folder (recursively), with the src/ root on its include path.
function(brn_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  foreach(ex ${ARG_EXCLUDE})
    list(FILTER _srcs EXCLUDE REGEX "${ex}")
  endforeach()
  if(NOT _srcs)
    # An area that has only headers so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    if(ARG_DEPS)
      target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
    return()
  endif()
  add_library(${name} STATIC ${_srcs})
  brn_batched(${name})
  # Each function and datum in a section of its own: a program linked with
  # --gc-sections keeps only what it reaches (a batch is otherwise taken whole,
  # with every library its other half calls).
  target_compile_options(${name} PRIVATE -ffunction-sections -fdata-sections)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# brn_test_suite(NAME DIR [DEPS ...] [EXCLUDE regex ...] [TIMEOUT s] [PARTS n APART filter]): one GoogleTest
# executable per area, run by CTest. With PARTS the suite runs as n tests NAME_part1..n that CTest runs at once,
# each a share of its tests, and the tests the gtest filter APART names run alone in NAME_apart.
# The environment of every test that runs our programs: dummy audio, the
# source folder for fixtures, and under the sanitizers the leak suppressions
# of system libraries.
set(BRN_TEST_ENVIRONMENT "SDL_AUDIODRIVER=dummy;BRN_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
if(BRN_SANITIZE)
  list(APPEND BRN_TEST_ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
  # The leak check's tracer guesses where a thread's dynamic TLS block (one
  # of a library loaded at run time, such as the LLVM that Mesa's software
  # rasteriser JITs with) ends from a header that glibc 2.19 put before it.
  # Today's glibc takes the block from malloc, and one that starts 16 bytes
  # into a page gives a made-up range the tracer faults on at exit ("Tracer
  # caught signal 11"). Not following __tls_get_addr leaves no guess: the
  # blocks are heap blocks the thread's TLS points to, scanned as such.
  list(APPEND BRN_TEST_ENVIRONMENT "ASAN_OPTIONS=intercept_tls_get_addr=0")
endif()
if(BRN_TSAN)
  list(APPEND BRN_TEST_ENVIRONMENT "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp:second_deadlock_stack=1")
endif()

function(brn_test_suite name dir)
  cmake_parse_arguments(ARG "" "TIMEOUT;PARTS;APART" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  foreach(ex ${ARG_EXCLUDE})
    list(FILTER _srcs EXCLUDE REGEX "${ex}")
  endforeach()
  # A subfolder with a CMakeLists.txt of its own holds a suite of its own.
  file(GLOB_RECURSE _own_lists CONFIGURE_DEPENDS ${dir}/*/CMakeLists.txt)
  foreach(_own_list ${_own_lists})
    get_filename_component(_own_dir ${_own_list} DIRECTORY)
    set(_kept "")
    foreach(_src ${_srcs})
      cmake_path(IS_PREFIX _own_dir "${_src}" NORMALIZE _inside)
      if(NOT _inside)
        list(APPEND _kept ${_src})
      endif()
    endforeach()
    set(_srcs ${_kept})
  endforeach()
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  brn_batched(${name})
  # Line tables are enough to debug a failing test (and give the sanitizers'
  # reports their lines); full debug info would double the suites' build time.
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo,Debug>:-g1>)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  if(BRN_TSAN)
    # Everything runs several times slower under the thread sanitizer.
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 6")
  endif()
  if(NOT ARG_PARTS)
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${BRN_TEST_ENVIRONMENT}")
    return()
  endif()
  # A thousand tests in one process run one after the other: on a busy
  # machine the whole outlasts any time-out that still catches a hang.
  foreach(part RANGE 1 ${ARG_PARTS})
    math(EXPR index "${part} - 1")
    add_test(NAME ${name}_part${part} COMMAND ${name} --gtest_filter=-${ARG_APART}
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name}_part${part} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT
                         "${BRN_TEST_ENVIRONMENT};GTEST_TOTAL_SHARDS=${ARG_PARTS};GTEST_SHARD_INDEX=${index}")
  endforeach()
  add_test(NAME ${name}_apart COMMAND ${name} --gtest_filter=${ARG_APART} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name}_apart PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${BRN_TEST_ENVIRONMENT}")
endfunction()
