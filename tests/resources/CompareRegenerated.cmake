# Regenerates the typeface source into the build tree and compares it with the committed file.
if(NOT EXISTS "${FONT}")
    message("${FONT} is not installed (Debian package fonts-league-spartan): skipped")
    return()
endif()

execute_process(COMMAND "${TOOL}" ${ARGUMENTS} --output "${OUTPUT}" RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "kestrane-make-typeface failed: ${failed}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUTPUT}" "${COMMITTED}" RESULT_VARIABLE differs)
if(differs)
    message(FATAL_ERROR "${OUTPUT} differs from the committed ${COMMITTED}")
endif()
