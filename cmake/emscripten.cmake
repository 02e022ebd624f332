# The page's toolchain (the web preset): emscripten's own toolchain file, where
# em-config says emscripten is (Debian's emscripten package, which
# ./scripts/web.sh installs, or an emsdk on PATH). Without it, configuring
# stops with one line that says so, rather than building for the host.
if(NOT QUILVANE_EMSCRIPTEN_TOOLCHAIN)
    find_program(QUILVANE_EM_CONFIG em-config)
    if(QUILVANE_EM_CONFIG)
        execute_process(COMMAND ${QUILVANE_EM_CONFIG} EMSCRIPTEN_ROOT OUTPUT_VARIABLE root
                        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        set(toolchain "${root}/cmake/Modules/Platform/Emscripten.cmake")
    endif()
    if(NOT QUILVANE_EM_CONFIG OR NOT EXISTS "${toolchain}")
        message(FATAL_ERROR "The web preset builds with emscripten, and there is none here (no em-config on "
                            "PATH): ./scripts/web.sh installs it, or sudo apt install emscripten")
    endif()
    # Kept for the compiler checks, which read this file again in a folder of their own.
    set(QUILVANE_EMSCRIPTEN_TOOLCHAIN "${toolchain}" CACHE FILEPATH "emscripten's toolchain file")
endif()
include("${QUILVANE_EMSCRIPTEN_TOOLCHAIN}")
