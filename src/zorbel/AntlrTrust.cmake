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
file(WRITE ${FILE} "${text}")
