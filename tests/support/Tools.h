#pragma once

// The outside tools some tests run the program under, as the build found them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

struct Tool {
    const char* name;
    // Empty when the build did not find it.
    const char* path;
    bool Found() const { return *path != '\0'; }
};

// The build defines each path; "" when find_program found nothing.
inline const Tool kApitrace{"apitrace", QUILVANE_APITRACE};
// apitrace's replayer, which dumps the GL state at a call of a trace (-D).
inline const Tool kGlretrace{"glretrace", QUILVANE_GLRETRACE};
inline const Tool kValgrind{"valgrind", QUILVANE_VALGRIND};
inline const Tool kGdb{"gdb", QUILVANE_GDB};
inline const Tool kStrace{"strace", QUILVANE_STRACE};
// sway's, to close a window the way the compositor's close binding does.
inline const Tool kSwaymsg{"swaymsg", QUILVANE_SWAYMSG};
inline const Tool kWine{"wine", QUILVANE_WINE};
inline const Tool kWine64{"wine64", QUILVANE_WINE64};
inline const Tool kWineserver{"wineserver", QUILVANE_WINESERVER};
// ImageMagick's, for pictures of a window.
inline const Tool kImport{"import", QUILVANE_IMPORT};
inline const Tool kConvert{"convert", QUILVANE_CONVERT};
// Graphviz's, for the README's diagram.
inline const Tool kDot{"dot", QUILVANE_DOT};
inline const Tool kSha256sum{"sha256sum", QUILVANE_SHA256SUM};
// The CMake that configured these tests, and Ninja, for a build of another generator.
inline const Tool kCmake{"cmake", QUILVANE_CMAKE};
inline const Tool kNinja{"ninja", QUILVANE_NINJA};
// The web tests': Node.js runs puppeteer-core, which drives Chromium and Firefox.
inline const Tool kNode{"node", QUILVANE_NODE};
inline const Tool kChromium{"chromium", QUILVANE_CHROMIUM};
inline const Tool kFirefox{"firefox-esr", QUILVANE_FIREFOX_ESR};

// CI sets CI=true: there a missing tool is a fault of the machine's set-up.
inline bool RunningInCi() {
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

// The folder of a build that a script of its own makes and then runs its kind on
// (QUILVANE_WINDOWS_BIN from ./scripts/windows.sh, QUILVANE_WEB_DIR from
// ./scripts/web.sh), or "" when the kind runs without it.
inline std::string ScriptBuild(const char* variable) {
    const char* folder = std::getenv(variable);
    return folder ? folder : "";
}

// Skips the test, saying which script makes the build, when there is none.
#define REQUIRE_SCRIPT_BUILD(variable, what, script)                                                         \
    do {                                                                                                     \
        if (ScriptBuild(variable).empty())                                                                   \
            GTEST_SKIP() << "no " what " build: " script " builds it and runs these";                        \
    } while (false)

// Skips the test, naming the tool, when the tool is missing; under CI fails it.
#define REQUIRE_TOOL(tool)                                                                                   \
    do {                                                                                                     \
        if (!(tool).Found()) {                                                                               \
            if (RunningInCi())                                                                               \
                FAIL() << (tool).name << " is not installed, and CI must run every test";                    \
            GTEST_SKIP() << (tool).name << " is not installed (on Debian, ./scripts/test.sh installs it)";   \
        }                                                                                                    \
    } while (false)
