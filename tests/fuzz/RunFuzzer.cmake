# Runs one libFuzzer target for SECONDS seconds on a fresh copy of CORPUS in WORK_DIR.
# Fails when the fuzzer reports anything; the offending input is left in WORK_DIR/findings.
foreach(var FUZZER CORPUS WORK_DIR SECONDS)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "RunFuzzer.cmake needs -D${var}=...")
    endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/corpus" "${WORK_DIR}/findings")
file(GLOB seeds "${CORPUS}/*")
if(NOT seeds)
    message(FATAL_ERROR "empty seed corpus: ${CORPUS}")
endif()
file(COPY ${seeds} DESTINATION "${WORK_DIR}/corpus")

execute_process(
    COMMAND "${FUZZER}"
        -max_total_time=${SECONDS}
        -timeout=10
        -rss_limit_mb=2048
        -max_len=8192
        -print_final_stats=1
        -artifact_prefix=${WORK_DIR}/findings/
        "${WORK_DIR}/corpus"
    RESULT_VARIABLE result)

if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FUZZER} reported a finding (exit ${result}); inputs in ${WORK_DIR}/findings")
endif()
