# Stages what the Windows zip and installer hold, at build time (the Windows build's target
# YsmerKestraneWindowsPackage):
#   STAGE/app   the application's folder: YsmerKestrane.exe, README.txt, LICENSE.txt,
#               COPYRIGHT.txt, licenses\ (the texts of everything linked into the programs)
#   STAGE/vst3  the bundle YsmerKestrane.vst3's contents, as built
#   STAGE/clap  the CLAP plug-in YsmerKestrane.clap (CLAP)
#   STAGE/presets  the factory presets, from the native build (PRESETS)
# Texts get Windows' line ends.

file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}/app/licenses" "${STAGE}/vst3" "${STAGE}/clap")
file(COPY "${EXE}" DESTINATION "${STAGE}/app")
file(COPY "${BUNDLE}/" DESTINATION "${STAGE}/vst3")
file(COPY "${CLAP}" DESTINATION "${STAGE}/clap")

file(GLOB presets "${PRESETS}/*.vstpreset")
if(NOT presets)
    message(FATAL_ERROR "no factory presets in ${PRESETS}: the native build writes them "
        "(cmake --preset release && cmake --build --preset release --target YsmerKestranePresets)")
endif()
file(COPY ${presets} DESTINATION "${STAGE}/presets")

function(stage_text from to)
    file(READ "${from}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE "${STAGE}/app/${to}" "${text}")
endfunction()

stage_text("${README}" README.txt)
stage_text("${SOURCE_DIR}/LICENSE" LICENSE.txt)
stage_text("${SOURCE_DIR}/packaging/windows/COPYRIGHT.txt" COPYRIGHT.txt)
stage_text("${SOURCE_DIR}/resources/LeagueSpartan-LICENSE" licenses/LeagueSpartan-OFL.txt)
# The CLAP headers' licence (MIT), fetched with them (tools/fetch-clap-headers.sh).
stage_text("${CLAP_LICENSE}" licenses/clap.txt)
stage_text("${DEPS_PREFIX}/share/licenses/libpng.txt" licenses/libpng.txt)
stage_text("${DEPS_PREFIX}/share/licenses/libjpeg-turbo.txt" licenses/libjpeg-turbo.txt)
# Debian's copyright files of the MinGW-w64 packages whose code is linked in.
stage_text("/usr/share/doc/libz-mingw-w64-dev/copyright" licenses/zlib.txt)
stage_text("/usr/share/doc/gcc-mingw-w64-base/copyright" licenses/gcc-runtime.txt)
stage_text("/usr/share/doc/mingw-w64-x86-64-dev/copyright" licenses/mingw-w64-runtime.txt)
