# The CLAP headers, for the CLAP plug-in and its test host: Debian ships them only inside
# qtractor's source package, which tools/fetch-clap-headers.sh fetches into build/clap-sdk (shared
# by every preset of this checkout). Configuring runs it when the headers are not there yet.

set(YSMER_CLAP_INCLUDE_DIR "${PROJECT_SOURCE_DIR}/build/clap-sdk/include")

if(NOT EXISTS "${YSMER_CLAP_INCLUDE_DIR}/clap/clap.h")
    message(STATUS "Fetching the CLAP headers (qtractor's Debian sources) into build/clap-sdk")
    execute_process(
        COMMAND bash "${PROJECT_SOURCE_DIR}/tools/fetch-clap-headers.sh"
        RESULT_VARIABLE fetch_result)
endif()

if(NOT EXISTS "${YSMER_CLAP_INCLUDE_DIR}/clap/clap.h")
    message(FATAL_ERROR
        "The CLAP headers are missing from ${YSMER_CLAP_INCLUDE_DIR}: tools/fetch-clap-headers.sh "
        "could not fetch Debian's qtractor sources with apt-get source (it needs dpkg-dev and the "
        "Debian mirror; its log is build/clap-sdk/fetch.log). Run it by hand to see why.")
endif()

file(STRINGS "${YSMER_CLAP_INCLUDE_DIR}/clap/version.h" clap_version_lines REGEX "#define CLAP_VERSION_(MAJOR|MINOR|REVISION) ")
foreach(line IN LISTS clap_version_lines)
    string(REGEX MATCH "(MAJOR|MINOR|REVISION) +([0-9]+)" _ "${line}")
    set(clap_version_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
endforeach()
set(YSMER_CLAP_VERSION "${clap_version_MAJOR}.${clap_version_MINOR}.${clap_version_REVISION}")
message(STATUS "CLAP headers ${YSMER_CLAP_VERSION}: ${YSMER_CLAP_INCLUDE_DIR}")

if(NOT TARGET YsmerClapHeaders)
    add_library(YsmerClapHeaders INTERFACE)
    # SYSTEM: the headers are not written for this project's warnings.
    target_include_directories(YsmerClapHeaders SYSTEM INTERFACE "${YSMER_CLAP_INCLUDE_DIR}")
endif()
