// The program in a Wayland session (tests/sessions/sway.sh starts one), where
// GLFW makes an EGL context and the compositor decides the window's size.
#include "support/Frames.h"
#include "support/ProbedProgram.h"
#include "support/ProgramOutput.h"
#include "support/Tools.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <thread>

namespace {

// Where the Wayland tests must run (the Debian 13 machine of the matrix), a skip is a failure.
bool WaylandRequired() {
    const char* required = std::getenv("QUILVANE_REQUIRE_WAYLAND");
    return required && std::strcmp(required, "1") == 0;
}

// Why the program cannot be tried on Wayland here, or "" when it can.
std::string WhyNoWayland() {
#if GLFW_VERSION_MAJOR > 3 || (GLFW_VERSION_MAJOR == 3 && GLFW_VERSION_MINOR >= 4)
    if (!glfwPlatformSupported(GLFW_PLATFORM_WAYLAND))
        return "this GLFW was built without Wayland";
#else
    return "GLFW " + std::to_string(GLFW_VERSION_MAJOR) + "." + std::to_string(GLFW_VERSION_MINOR) +
           " cannot choose Wayland at run time (3.4 can)";
#endif
    if (!std::getenv("WAYLAND_DISPLAY") || !std::getenv("SWAYSOCK"))
        return "no Wayland session (run through tests/sessions/sway.sh)";
    return "";
}

#define REQUIRE_WAYLAND()                                                                                    \
    do {                                                                                                     \
        const std::string why = WhyNoWayland();                                                              \
        if (!why.empty()) {                                                                                  \
            if (WaylandRequired())                                                                           \
                FAIL() << why << ", and QUILVANE_REQUIRE_WAYLAND=1";                                         \
            GTEST_SKIP() << why;                                                                             \
        }                                                                                                    \
    } while (false)

// Whether the probe's log says `frames` frames were presented.
bool Presented(const std::string& log, long frames) {
    return ReadFile(log).find("time frame=" + std::to_string(frames) + " ") != std::string::npos;
}

constexpr int kFrames = 22;

TEST(ProgramOnWayland, StartsDrawsTheRampAndEndsWithZeroWhenTheCompositorClosesIt) {
    REQUIRE_WAYLAND();
    REQUIRE_TOOL(kSwaymsg);
    const TempDir folder;
    const std::string dump = folder.Path() + "/frames", log = folder.Path() + "/events";
    // Closed by the compositor, not by the probe.
    RunOptions options = ProbedProgram(0);
    options.environment["QUILVANE_PROBE_FRAMES"] = dump;
    options.environment["QUILVANE_PROBE_LOG"] = log;
    options.environment["QUILVANE_PROBE_TIME_FRAMES"] = std::to_string(kFrames);
    bool closed = false;
    options.whileRunning = [&](pid_t pid) {
        for (int tries = 0; tries < 3000 && !Presented(log, kFrames); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(Presented(log, kFrames)) << "the program never presented " << kFrames << " frames";
        // What a user's close button does: the compositor asks the window to close.
        RunOptions kill;
        kill.executable = kSwaymsg.path;
        kill.arguments = {"[pid=" + std::to_string(pid) + "] kill"};
        const RunResult asked = RunProgram(kill);
        closed = asked.exitStatus == 0;
        EXPECT_TRUE(closed) << asked.out << asked.err;
    };
    const RunResult run = RunProgram(options);

    ASSERT_FALSE(run.timedOut);
    EXPECT_TRUE(closed);
    EXPECT_EQ(run.exitStatus, 0) << run;
    const auto lines = run.OutLines();
    ASSERT_EQ(lines.size(), 1U) << "only the version line: " << run.out;
    EXPECT_EQ(lines[0].rfind(kVersionPrefix, 0), 0U) << lines[0];

    const std::vector<Frame> frames = ReadFrames(dump);
    ASSERT_GE(frames.size(), static_cast<size_t>(kFrames));
    // The compositor tiles the window to its output, but the viewport keeps the
    // size the window had when its context was made current.
    std::cout << "window: " << frames.back().width << "x" << frames.back().height << "\n";
    EXPECT_TRUE(ShowsTheRamp(Centres({frames.begin(), frames.begin() + kFrames})));
    for (int frame : {0, 10, 20})
        EXPECT_TRUE(ShowsTheQuadInViewport(frames[frame], frame));
}

// The number of windows (views of any shell) sway shows now.
int SwayWindows() {
    RunOptions tree;
    tree.executable = kSwaymsg.path;
    tree.arguments = {"-t", "get_tree"};
    const std::string json = RunProgram(tree).out;
    int windows = 0;
    for (size_t at = json.find("\"shell\""); at != std::string::npos; at = json.find("\"shell\"", at + 1))
        ++windows;
    return windows;
}

// Most desktops' compositors listen on $XDG_RUNTIME_DIR/wayland-0, which
// libwayland connects to even with WAYLAND_DISPLAY unset. The test command's
// virtual display (scripts/lib.sh, as ./scripts/test.sh and ./scripts/run.sh
// start it) must keep the program off such a session: it draws on the virtual
// display, and the compositor sees no window.
TEST(ProgramOnWayland, TheScriptsVirtualDisplayKeepsItOffTheUsersSession) {
    REQUIRE_WAYLAND();
    REQUIRE_TOOL(kSwaymsg);
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string socket = std::getenv("WAYLAND_DISPLAY");
    // The session as a desktop has it: the compositor on wayland-0.
    const std::filesystem::path wayland0 = runtime + "/wayland-0";
    if (socket != "wayland-0" && !std::filesystem::exists(wayland0))
        std::filesystem::create_symlink(runtime + "/" + socket, wayland0);
    ASSERT_EQ(SwayWindows(), 0) << "the session is not empty to start with";

    RunOptions options = ProbedProgram(60, "/bin/bash");
    options.arguments = {"-c",
                         "source '" QUILVANE_SOURCE_DIR "/scripts/lib.sh' && start_virtual_display always &&"
                         " { '" +
                             std::string(kProgram) + "'; status=$?; stop_virtual_display; exit $status; }"};
    options.environment["WAYLAND_DISPLAY"] = "wayland-0";
    int mostWindows = 0;
    options.whileRunning = [&](pid_t pid) {
        while (kill(pid, 0) == 0) {
            mostWindows = std::max(mostWindows, SwayWindows());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    const RunResult run = RunProgram(options);

    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, 0) << run;
    const auto lines = run.OutLines();
    ASSERT_EQ(lines.size(), 1U) << "only the version line: " << run.out;
    EXPECT_EQ(lines[0].rfind(kVersionPrefix, 0), 0U) << lines[0];
    EXPECT_EQ(mostWindows, 0) << "the program opened a window in the user's Wayland session";
}

} // namespace
