# Run after the generator on a recogniser source (FILE): its ATN is read
# without the consistency check. The check re-walks the whole network at
# every start of every program (a tenth of the typed runtime's start) and can
# only find faults of the generator, which wrote the network at build time.
file(READ ${FILE} text)
set(plain "atn::ATNDeserializer deserializer;")
string(FIND "${text}" "${plain}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${FILE}: no \"${plain}\" to replace: has the generator changed?")
endif()
string(REPLACE "${plain}"
       "atn::ATNDeserializationOptions options;\n  options.setVerifyATN(false);\n  atn::ATNDeserializer deserializer(options);"
       text "${text}")
# The network is read when the grammar's first recogniser is made, not by a
# static initialiser before every program's main: a program that parses
# nothing never pays for it (a tenth of the typed runtime's start). A
# function-local static: read once, whichever thread makes the first one.
get_filename_component(recogniser ${FILE} NAME_WE)
set(eager "${recogniser}::Initializer ${recogniser}::_init;")
set(made "  _interpreter = new atn::")
foreach(piece IN ITEMS "${eager}" "${made}")
  string(FIND "${text}" "${piece}" first)
  string(FIND "${text}" "${piece}" last REVERSE)
  if(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "${FILE}: not one \"${piece}\" to replace: has the generator changed?")
  endif()
endforeach()
string(REPLACE "${eager}" "// The network is read by the first recogniser made (see its constructor)." text "${text}")
string(REPLACE "${made}" "  static const Initializer network;\n${made}" text "${text}")
file(WRITE ${FILE} "${text}")
