# Generation of ANTLR recognisers at build time, shared by the areas that have grammars.
include_guard(GLOBAL)

find_program(BRN_ANTLR4_TOOL antlr4 REQUIRED)
find_path(BRN_ANTLR4_INCLUDE_DIR antlr4-runtime.h PATH_SUFFIXES antlr4-runtime REQUIRED)
# The runtime's static archive where there is one: a program then loads no
# parser library at its start, nor resolves the thousands of symbols one has.
find_library(BRN_ANTLR4_RUNTIME NAMES libantlr4-runtime.a antlr4-runtime REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/antlrVersions.cmake)
brn_check_antlr_versions(${BRN_ANTLR4_TOOL} ${BRN_ANTLR4_INCLUDE_DIR} ${BRN_ANTLR4_RUNTIME})

# brn_antlr_generate(OUTVAR GRAMMAR_DIR OUT_DIR LEXER PARSER): runs the tool on
# <LEXER>.g4 and <PARSER>.g4 (visitor on, listener off) and returns the
# generated sources in OUTVAR.
function(brn_antlr_generate outvar gdir odir lexer parser)
  set(_lex_out ${odir}/${lexer}.cpp ${odir}/${lexer}.h ${odir}/${lexer}.tokens)
  set(_par_out ${odir}/${parser}.cpp ${odir}/${parser}.h
               ${odir}/${parser}Visitor.cpp ${odir}/${parser}Visitor.h
               ${odir}/${parser}BaseVisitor.cpp ${odir}/${parser}BaseVisitor.h)
  add_custom_command(
    OUTPUT ${_lex_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${odir}
    COMMAND ${BRN_ANTLR4_TOOL} -Dlanguage=Cpp -Xexact-output-dir -o ${odir} ${gdir}/${lexer}.g4
    COMMAND ${CMAKE_COMMAND} -DFILE=${odir}/${lexer}.cpp -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/AntlrTrust.cmake
    DEPENDS ${gdir}/${lexer}.g4 ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/AntlrTrust.cmake
    COMMENT "Generating ${lexer}"
    VERBATIM)
  add_custom_command(
    OUTPUT ${_par_out}
    COMMAND ${BRN_ANTLR4_TOOL} -Dlanguage=Cpp -Xexact-output-dir -o ${odir} -lib ${odir}
            -visitor -no-listener ${gdir}/${parser}.g4
    COMMAND ${CMAKE_COMMAND} -DFILE=${odir}/${parser}.cpp -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/AntlrTrust.cmake
    DEPENDS ${gdir}/${parser}.g4 ${odir}/${lexer}.tokens ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/AntlrTrust.cmake
    COMMENT "Generating ${parser}"
    VERBATIM)
  # The tool also writes a default visitor class; the recognisers do not use it.
  set(_srcs ${odir}/${lexer}.cpp ${odir}/${parser}.cpp ${odir}/${parser}Visitor.cpp)
  # The generator's code is not ours: its u8 literals need char as their type
  # under C++20, and its warnings are not ours to fix.
  set_source_files_properties(${_srcs} PROPERTIES GENERATED TRUE
    COMPILE_OPTIONS "-fno-char8_t;-w")
  set(${outvar} ${_srcs} PARENT_SCOPE)
  set(${outvar}_OUTPUTS ${_lex_out} ${_par_out} PARENT_SCOPE)
endfunction()

