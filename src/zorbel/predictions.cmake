# Writes the parser's prediction table (see ZorbelPredictions.h) that the
# checker learns on the texts. CHECK: the build's checker; TEXTS; OUT.
execute_process(COMMAND ${CHECK} --emit-predictions ${TEXTS} OUTPUT_VARIABLE table ERROR_VARIABLE errors
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the prediction table could not be learnt:\n${errors}")
endif()
file(WRITE ${OUT} "${table}")
