# Libraries only some games use load on their first call (see
# src/base/lazyLibrary.h). For each group the configure step writes stubs for
# every function the libraries export; the engine links the stubs instead of
# the libraries. BRN_LAZY_LIBRARIES=OFF, or a machine the stubs are not
# written for, links the libraries directly.
option(BRN_LAZY_LIBRARIES "Load FFmpeg, Assimp, libcurl and librsvg when first used" ON)
if(BRN_LAZY_LIBRARIES AND NOT (CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$"
                               AND CMAKE_NM AND CMAKE_OBJDUMP))
  set(BRN_LAZY_LIBRARIES OFF)
endif()

# brn_lazy_group(TARGET GROUP NAME PURPOSE [SYMBOLS regex] MODULES pkg-config modules... LIBRARIES names...):
# TARGET is a static library that gives its users the modules' headers and
# either the stubs of LIBRARIES (in that order of loading) or the modules.
function(brn_lazy_group target)
  cmake_parse_arguments(ARG "" "GROUP;NAME;PURPOSE;SYMBOLS" "MODULES;LIBRARIES" ${ARGN})
  if(NOT ARG_SYMBOLS)
    set(ARG_SYMBOLS "^[A-Za-z][A-Za-z0-9_]*$")
  endif()
  pkg_check_modules(${target}_PC REQUIRED IMPORTED_TARGET ${ARG_MODULES})
  set(_out ${PROJECT_BINARY_DIR}/lazy/${target}.cpp)
  set(_libraries)
  set(_symbols)
  set(_library_of)
  set(_asm)
  if(BRN_LAZY_LIBRARIES)
    set(_index 0)
    set(_lib_index 0)
    foreach(lib ${ARG_LIBRARIES})
      find_library(_path_${lib} NAMES ${lib} REQUIRED NO_CACHE)
      # The package depends on what the programs open (cmake/packaging.cmake).
      set_property(GLOBAL APPEND PROPERTY BRN_OPENED_LIBRARY_FILES ${_path_${lib}})
      execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${_path_${lib}} OUTPUT_VARIABLE _dump COMMAND_ERROR_IS_FATAL ANY)
      string(REGEX MATCH "SONAME +([^\n ]+)" _ "${_dump}")
      if(NOT CMAKE_MATCH_1)
        message(FATAL_ERROR "${_path_${lib}} has no soname")
      endif()
      string(APPEND _libraries "\"${CMAKE_MATCH_1}\", ")
      execute_process(COMMAND ${CMAKE_NM} -D --defined-only --format=posix ${_path_${lib}}
                      OUTPUT_VARIABLE _nm COMMAND_ERROR_IS_FATAL ANY)
      string(REPLACE "\n" ";" _lines "${_nm}")
      foreach(line ${_lines})
        # Functions only ("T", "i": indirect); a name of another version
        # (one "@") is not the one a program links.
        if(NOT line MATCHES "^([^ @]+)(@@[^ ]+)? [Ti] ")
          continue()
        endif()
        set(_name ${CMAKE_MATCH_1})
        if(NOT _name MATCHES "${ARG_SYMBOLS}" OR DEFINED _seen_${_name})
          continue()
        endif()
        set(_seen_${_name} 1)
        string(APPEND _symbols "\"${_name}\",\n")
        string(APPEND _library_of "${_lib_index},")
        math(EXPR _offset "${_index} * 8")
        string(APPEND _asm ".globl ${_name}\n.hidden ${_name}\n.type ${_name},@function\n${_name}:\n"
               "movq brn_lazy_slots_${ARG_GROUP}+${_offset}(%rip),%r11\ntestq %r11,%r11\njz 1f\njmp *%r11\n"
               "1: movl $${_index},%r11d\njmp brn_lazy_enter_${ARG_GROUP}\n")
        math(EXPR _index "${_index} + 1")
      endforeach()
      math(EXPR _lib_index "${_lib_index} + 1")
    endforeach()
    set(_count ${_index})
    set(_lib_count ${_lib_index})
  else()
    set(_count 0)
    set(_lib_count 0)
  endif()
  if(_count EQUAL 0)
    set(_symbols "nullptr")
    set(_library_of "0")
    set(_libraries "nullptr")
    set(_slot_count 1)
  else()
    set(_slot_count ${_count})
  endif()
  string(CONCAT _text "// Written by the build (cmake/lazyLibraries.cmake): the stubs of the ${ARG_NAME} libraries.\n"
            "#include \"base/lazyLibrary.h\"\n\nnamespace {\n"
            "const char* const kLibraries[] = {${_libraries}};\n"
            "const char* const kSymbols[] = {\n${_symbols}};\n"
            "const unsigned short kLibraryOf[] = {${_library_of}};\n}  // namespace\n\n"
            "extern \"C\" __attribute__((visibility(\"hidden\"))) void* brn_lazy_slots_${ARG_GROUP}[${_slot_count}];\n"
            "void* brn_lazy_slots_${ARG_GROUP}[${_slot_count}] = {};\n"
            "TLazyGroup ${ARG_GROUP} = {\"${ARG_NAME}\", \"${ARG_PURPOSE}\", kLibraries, ${_lib_count}, kSymbols,\n"
            "                           kLibraryOf, ${_count}, brn_lazy_slots_${ARG_GROUP}};\n")
  if(_count GREATER 0)
    # A stub jumps to its slot's target; the first call goes through the
    # entry, which keeps every argument register (the vector ones and %al
    # of a variadic call too), resolves and jumps on with the arguments as
    # they came. %r11 is free at a call by the calling convention.
    string(APPEND _text
           "extern \"C\" __attribute__((visibility(\"hidden\"), used)) void* brn_lazy_resolve_${ARG_GROUP}(unsigned index) {\n"
           "    return BrnLazyResolve(&${ARG_GROUP}, index);\n}\n\n"
           "asm(R\"BRNLAZY(\n.text\n.p2align 4\n.type brn_lazy_enter_${ARG_GROUP},@function\n"
           "brn_lazy_enter_${ARG_GROUP}:\n"
           "pushq %rdi\npushq %rsi\npushq %rdx\npushq %rcx\npushq %r8\npushq %r9\npushq %rax\n"
           "subq $128,%rsp\n"
           "movdqu %xmm0,0(%rsp)\nmovdqu %xmm1,16(%rsp)\nmovdqu %xmm2,32(%rsp)\nmovdqu %xmm3,48(%rsp)\n"
           "movdqu %xmm4,64(%rsp)\nmovdqu %xmm5,80(%rsp)\nmovdqu %xmm6,96(%rsp)\nmovdqu %xmm7,112(%rsp)\n"
           "movl %r11d,%edi\ncall brn_lazy_resolve_${ARG_GROUP}\nmovq %rax,%r11\n"
           "movdqu 0(%rsp),%xmm0\nmovdqu 16(%rsp),%xmm1\nmovdqu 32(%rsp),%xmm2\nmovdqu 48(%rsp),%xmm3\n"
           "movdqu 64(%rsp),%xmm4\nmovdqu 80(%rsp),%xmm5\nmovdqu 96(%rsp),%xmm6\nmovdqu 112(%rsp),%xmm7\n"
           "addq $128,%rsp\n"
           "popq %rax\npopq %r9\npopq %r8\npopq %rcx\npopq %rdx\npopq %rsi\npopq %rdi\n"
           "jmp *%r11\n.size brn_lazy_enter_${ARG_GROUP},.-brn_lazy_enter_${ARG_GROUP}\n"
           "${_asm}.previous\n)BRNLAZY\");\n")
  endif()
  # Written only when it changes, so that a configure run rebuilds nothing.
  file(WRITE ${_out}.new "${_text}")
  configure_file(${_out}.new ${_out} COPYONLY)
  add_library(${target} STATIC ${_out})
  target_link_libraries(${target} PUBLIC brn_base)
  if(BRN_LAZY_LIBRARIES)
    target_include_directories(${target} SYSTEM PUBLIC ${${target}_PC_INCLUDE_DIRS})
    target_compile_options(${target} PUBLIC ${${target}_PC_CFLAGS_OTHER})
  else()
    target_link_libraries(${target} PUBLIC PkgConfig::${target}_PC)
  endif()
endfunction()

set(_lazy_dir ${PROJECT_BINARY_DIR}/lazy)
file(MAKE_DIRECTORY ${_lazy_dir})
brn_lazy_group(brn_lazy_ffmpeg GROUP brnLazyFFmpeg NAME FFmpeg PURPOSE "videos and the sounds and pictures FFmpeg decodes"
  MODULES libavformat libavcodec libavutil libswscale libswresample
  LIBRARIES avutil swresample swscale avcodec avformat)
# Assimp's C++ side: its own classes only, never the standard library's
# templates it exports as well.
brn_lazy_group(brn_lazy_assimp GROUP brnLazyAssimp NAME Assimp PURPOSE "3D models"
  SYMBOLS "^(ai[A-Z]|_ZNK?[0-9]+ai[A-Z]|_ZNK?6Assimp)"
  MODULES assimp LIBRARIES assimp)
brn_lazy_group(brn_lazy_curl GROUP brnLazyCurl NAME libcurl PURPOSE "downloads" MODULES libcurl LIBRARIES curl)
brn_lazy_group(brn_lazy_svg GROUP brnLazySvg NAME SVG PURPOSE "SVG pictures"
  MODULES librsvg-2.0 cairo libxml-2.0 LIBRARIES xml2 glib-2.0 gobject-2.0 cairo rsvg-2)
