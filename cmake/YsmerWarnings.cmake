# Warnings for our own code only. The framework's sources warn under GCC 12, so
# these flags are never put on a JUCE target as a whole.
option(YSMER_WERROR "Treat warnings in our own code as errors" ON)

function(ysmer_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)
    if(YSMER_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# Per-file variant for sources compiled inside a JUCE target (the plug-in's
# shared code): only our files get the strict flags.
function(ysmer_warnings_on_sources)
    set(flags -Wall -Wextra -Wshadow)
    if(YSMER_WERROR)
        list(APPEND flags -Werror)
    endif()
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${flags}")
endfunction()
