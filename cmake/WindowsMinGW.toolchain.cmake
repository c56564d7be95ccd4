# Cross build for Windows x86-64 with Debian's MinGW-w64 GCC (POSIX thread model, so that
# std::thread and std::mutex work as on Linux).
#   cmake --preset windows      (or -DCMAKE_TOOLCHAIN_FILE=cmake/WindowsMinGW.toolchain.cmake)
# Everything is linked statically against the compiler's runtime, so the modules and programs
# need no MinGW DLL beside them: a user copies one file and it loads.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_SYSTEM_VERSION 10)

set(YSMER_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${YSMER_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${YSMER_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${YSMER_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${YSMER_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${YSMER_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# The libraries built for Windows from Debian's sources (tools/build-windows-deps.sh: libpng,
# libjpeg-turbo) lie in their own prefix beside MinGW's own root.
get_filename_component(YSMER_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(NOT YSMER_WINDOWS_DEPS_PREFIX)
    set(YSMER_WINDOWS_DEPS_PREFIX "${YSMER_SOURCE_ROOT}/build/windows-deps/prefix")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${YSMER_MINGW_TRIPLE} "${YSMER_WINDOWS_DEPS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime: libgcc, libstdc++ and winpthread inside every module and program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# The release build ships without its symbol table (a third of the module's size).
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_SHARED_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_MODULE_LINKER_FLAGS_RELEASE_INIT "-s")

# Tests built here run under Wine, in the tests' own Wine prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR "${YSMER_SOURCE_ROOT}/tools/windows/wine-run.sh")

# The framework's CMake package is the machine's own (Debian's juce-modules-source): its
# modules are sources, compiled here for Windows, and its helper juceaide, which the package
# names by its absolute path, is the native build that runs on this machine.
if(NOT JUCE_DIR)
    file(GLOB YSMER_JUCE_DIRS /usr/lib/*/cmake/JUCE-* /usr/lib/cmake/JUCE-*)
    if(YSMER_JUCE_DIRS)
        list(GET YSMER_JUCE_DIRS 0 YSMER_JUCE_DIR)
        set(JUCE_DIR "${YSMER_JUCE_DIR}" CACHE PATH "The framework's CMake package (the machine's own)")
    endif()
endif()
