# One build of the framework's modules in host configuration (VST3 and LV2 hosting,
# audio formats, FFT, graphics), shared by the hosted tests, the render tool and
# the benchmarks. The plug-in compiles its own copy with the plug-in settings,
# which cannot be shared with a host build.
#
# The modules are linked PRIVATE so their sources are compiled here once; the
# include directories and definitions are re-exported to every consumer.

#
# On Windows the build hosts VST3 only, for the Windows host tests: no LV2 host and no FLAC or
# Ogg readers (their libraries are Linux's).

add_library(YsmerKestraneHostJuce STATIC)

if(WIN32)
    set(platform_libraries YsmerWindowsImageLibs)
    set(platform_definitions JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(YSMER_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)
    # The LV2 host runs on Debian's lilv, the same library the LV2 tests' own host and Debian's
    # LV2 hosts use, rather than the framework's private copy: one executable may link both
    # hosts, and two copies of the same C symbols cannot live in one program.
    pkg_check_modules(YSMER_HOST_LILV REQUIRED IMPORTED_TARGET lilv-0 serd-0)
    set(platform_libraries
        PkgConfig::YSMER_CODECS
        PkgConfig::YSMER_HOST_LILV
        # Debian builds the framework against the system PNG and JPEG libraries.
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    set(platform_definitions
        JUCE_PLUGINHOST_LV2=1
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_INCLUDE_FLAC_CODE=0
        JUCE_INCLUDE_OGGVORBIS_CODE=0)
endif()

target_link_libraries(YsmerKestraneHostJuce
    PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_dsp
        juce::juce_gui_basics
    PUBLIC
        juce::juce_recommended_config_flags
        ${platform_libraries})

target_compile_definitions(YsmerKestraneHostJuce
    PUBLIC
        JUCE_PLUGINHOST_VST3=1
        JUCE_USE_CURL=0
        JUCE_WEB_BROWSER=0
        JUCE_STANDALONE_APPLICATION=1
        ${platform_definitions}
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_DISABLE_JUCE_VERSION_PRINTING=1
    INTERFACE
        $<TARGET_PROPERTY:YsmerKestraneHostJuce,COMPILE_DEFINITIONS>)

target_include_directories(YsmerKestraneHostJuce
    INTERFACE $<TARGET_PROPERTY:YsmerKestraneHostJuce,INCLUDE_DIRECTORIES>)

set_target_properties(YsmerKestraneHostJuce PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)

set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_processors/juce_audio_processors_lv2_libs.cpp"
    TARGET_DIRECTORY YsmerKestraneHostJuce
    PROPERTIES HEADER_FILE_ONLY TRUE)

# The framework's FLAC reader shifts negative samples left, which the
# undefined-behaviour sanitizer stops on (the result is what every compiler
# gives, and defined from C++20 on). Only the framework's audio-format source is
# exempted, and only from that one check.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*undefined")
    set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_formats/juce_audio_formats.cpp"
        TARGET_DIRECTORY YsmerKestraneHostJuce
        PROPERTIES COMPILE_OPTIONS -fno-sanitize=shift-base)
    # The framework's LV2 host calls a plug-in's UI entry point through a pointer whose
    # result type lacks the const the LV2 headers give it, which the function-type check
    # stops on (the call is the same machine call). Only the framework's plug-in hosting
    # source is exempted, and only from that one check.
    set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_processors/juce_audio_processors.cpp"
        TARGET_DIRECTORY YsmerKestraneHostJuce
        PROPERTIES COMPILE_OPTIONS -fno-sanitize=function)
endif()
