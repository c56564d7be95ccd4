# What the Windows cross build takes from places other than the Linux build's:
# - xsimd's headers (header-only) from the machine's own package;
# - GoogleTest compiled from Debian's own sources (googletest ships them in /usr/src), as
#   Debian has no MinGW build of it;
# - the application's icon, drawn from the desktop icon's SVG (ysmer_windows_icon);
# - the framework's picture loaders' libraries: Debian's framework takes zlib, libpng and
#   libjpeg from the system, here MinGW's zlib (libz-mingw-w64-dev) and the static libpng and
#   libjpeg-turbo that tools/windows/build-deps.sh builds from Debian's source packages.

set(YSMER_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian's googletest)")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${YSMER_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# xsimd is header-only, and Debian's copy serves every target; only its own folder is put on
# the include path, never the machine's /usr/include with Linux's C library headers.
find_path(YSMER_HOST_XSIMD_PARENT xsimd/xsimd.hpp NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/header-only")
file(CREATE_LINK "${YSMER_HOST_XSIMD_PARENT}/xsimd" "${CMAKE_BINARY_DIR}/header-only/xsimd" SYMBOLIC)
set(YSMER_XSIMD_INCLUDE_DIR "${CMAKE_BINARY_DIR}/header-only" CACHE PATH "xsimd's headers" FORCE)

if(NOT EXISTS "${YSMER_WINDOWS_DEPS_PREFIX}/lib/libjpeg.a")
    message(STATUS "Building libpng and libjpeg-turbo for Windows from Debian's sources (once)")
    execute_process(COMMAND bash "${PROJECT_SOURCE_DIR}/tools/windows/build-deps.sh" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "tools/windows/build-deps.sh failed")
    endif()
endif()

find_library(YSMER_WIN_PNG NAMES libpng16.a REQUIRED)
find_library(YSMER_WIN_JPEG NAMES libjpeg.a REQUIRED)
find_library(YSMER_WIN_ZLIB NAMES libz.a REQUIRED)
find_path(YSMER_WIN_IMAGE_INCLUDE jpegint.h REQUIRED)
add_library(YsmerWindowsImageLibs INTERFACE)
target_include_directories(YsmerWindowsImageLibs SYSTEM INTERFACE "${YSMER_WIN_IMAGE_INCLUDE}")
target_link_libraries(YsmerWindowsImageLibs INTERFACE ${YSMER_WIN_PNG} ${YSMER_WIN_JPEG} ${YSMER_WIN_ZLIB})

# The application's icon (Explorer, the taskbar, the Start menu, the installer), drawn from the
# same SVG as the Linux desktop icon and made into an .ico by the framework's juceaide, as an
# icon resource of `target`. (The framework's own icon option would also give the VST3 bundle a
# folder icon, marked with Windows' attrib, which a cross build does not have.)
function(ysmer_windows_icon target)
    find_program(YSMER_RSVG_CONVERT rsvg-convert REQUIRED)
    get_target_property(juceaide juce::juceaide IMPORTED_LOCATION)
    set(svg "${PROJECT_SOURCE_DIR}/packaging/icon/com.ysmer-dsp.YsmerKestrane.svg")
    set(folder "${CMAKE_BINARY_DIR}/icon")
    set(YSMER_WINDOWS_ICON "${folder}/YsmerKestrane.ico" CACHE INTERNAL "The application's icon")
    add_custom_command(OUTPUT "${YSMER_WINDOWS_ICON}" "${folder}/YsmerKestrane.rc"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${folder}"
        COMMAND ${YSMER_RSVG_CONVERT} --width 256 --height 256 --output "${folder}/YsmerKestrane-256.png" "${svg}"
        COMMAND "${juceaide}" winicon "${YSMER_WINDOWS_ICON}" "${folder}/YsmerKestrane-256.png"
        COMMAND ${CMAKE_COMMAND} -E echo "1 ICON \"${YSMER_WINDOWS_ICON}\"" > "${folder}/YsmerKestrane.rc"
        DEPENDS "${svg}"
        VERBATIM)
    target_sources(${target} PRIVATE "${folder}/YsmerKestrane.rc")
endfunction()
