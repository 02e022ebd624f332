// The Windows build (scripts/windows.sh makes it and runs these) under Wine, on
// the tests' own X display, with Mesa behind Wine's WGL: driven from outside
// as the Linux program is, and held to the same output. The probe cannot be
// preloaded into it (Wine reaches GLX through a handle of its own), so frames
// are seen in a picture of the window and runs end by the close request.
#include "support/BadShaderFiles.h"
#include "support/Pictures.h"
#include "support/ProbedProgram.h"
#include "support/ProgramOutput.h"
#include "support/Frames.h"
#include "support/Tools.h"

#include "Scene.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <thread>

namespace {

std::string WindowsBin() {
    return ScriptBuild("QUILVANE_WINDOWS_BIN");
}

#define REQUIRE_WINDOWS_BUILD()                                                                              \
    do {                                                                                                     \
        REQUIRE_SCRIPT_BUILD("QUILVANE_WINDOWS_BIN", "Windows", "./scripts/windows.sh");                     \
        REQUIRE_TOOL(kWine64);                                                                               \
        REQUIRE_TOOL(kWineserver);                                                                           \
    } while (false)

// `exe` of the Windows build under Wine, as a user starts it: from the folder of res/.
RunOptions UnderWine(const std::string& exe) {
    RunOptions options;
    options.executable = kWine64.path;
    options.arguments = {WindowsBin() + "/" + exe};
    options.workingDirectory = WindowsBin();
    options.timeout = std::chrono::seconds(120);
    return options;
}

// Runs `options` (a program under Wine) with no Wine of the prefix left from an
// earlier run. Wine's server and its desktop process outlive a program by a few
// seconds, and the desktop keeps the environment of the run that started it: one
// started without DISPLAY fails every window after it ("Failed to create helper window").
RunResult RunInFreshWine(const RunOptions& options) {
    RunOptions stop;
    stop.executable = kWineserver.path;
    stop.arguments = {"--kill"};
    RunProgram(stop); // fails, harmlessly, when no server is running
    stop.arguments = {"--wait"};
    if (const RunResult stopped = RunProgram(stop); stopped.timedOut)
        ADD_FAILURE() << "Wine's server did not stop: " << stopped;
    return RunProgram(options);
}

// Windows writes CRLF line ends.
std::vector<std::string> Lines(const std::string& text) {
    std::string plain = text;
    plain.erase(std::remove(plain.begin(), plain.end(), '\r'), plain.end());
    return SplitLines(plain);
}

// A Linux path as Wine shows it to a Windows program: on drive Z:, with backslashes.
std::string WindowsPath(const std::string& path) {
    std::string windows = "Z:" + path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

class WindowsPortableTests : public ::testing::TestWithParam<const char*> {};

TEST_P(WindowsPortableTests, PassUnderWine) {
    REQUIRE_WINDOWS_BUILD();
    const RunResult run = RunInFreshWine(UnderWine(GetParam()));
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, 0) << run;
    EXPECT_NE(run.out.find("[  PASSED  ]"), std::string::npos) << run.out;
}

// The reader's table (CRLF and 0x1A rows among them) and the wrappers on a real context.
INSTANTIATE_TEST_SUITE_P(Cases, WindowsPortableTests, ::testing::Values("plain_tests.exe", "gl_tests.exe"),
                         [](const auto& testInfo) {
                             return std::string(testInfo.param).substr(0, std::strlen(testInfo.param) - 4);
                         });

// The colour at the centre of a picture of `window`, or none when no picture could be taken.
std::vector<Rgb> CentreOf(unsigned long window, const std::string& folder) {
    RunOptions shot;
    shot.executable = kImport.path;
    shot.arguments = {"-window", std::to_string(window), folder + "/window.png"};
    if (RunProgram(shot).exitStatus != 0)
        return {};
    return CentreColours(folder + "/window.png");
}

TEST(ProgramOnWindows, WritesTheVersionLineDrawsTheQuadAndEndsWithZeroWhenClosed) {
    REQUIRE_WINDOWS_BUILD();
    REQUIRE_TOOL(kImport);
    REQUIRE_TOOL(kConvert);
    const TempDir folder;
    RunOptions options = UnderWine("quilvane.exe");
    std::vector<Rgb> centre;
    options.whileRunning = [&](pid_t pid) {
        // Wine's process keeps the pid it was started with, and names it in _NET_WM_PID.
        const unsigned long window = WindowOrStop(pid, std::chrono::seconds(60));
        if (!window)
            return;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        centre = CentreOf(window, folder.Path());
        EXPECT_TRUE(RequestClose(window));
    };
    const RunResult run = RunInFreshWine(options);

    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, 0) << run;
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 1U) << run.out;
    EXPECT_EQ(lines[0].rfind(kVersionPrefix, 0), 0U) << lines[0];
    // Red moves with the animation; green and blue are the scene's.
    const Rgb colour = ExpectedColour(0);
    ASSERT_EQ(centre.size(), 1U) << "no picture of the window";
    EXPECT_LE(std::abs(centre[0].g - colour.g), 1) << centre[0];
    EXPECT_LE(std::abs(centre[0].b - colour.b), 1) << centre[0];
}

class ProgramOnStartupFailure : public ::testing::TestWithParam<StartupFailure> {};

TEST_P(ProgramOnStartupFailure, WritesItsOneLineAndExitsWithMinusOne) {
    REQUIRE_WINDOWS_BUILD();
    RunOptions options = UnderWine("quilvane.exe");
    for (const auto& [name, value] : GetParam().environment)
        options.environment[name] = value;
    const RunResult run = RunInFreshWine(options);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, 255) << run;
    EXPECT_EQ(Lines(run.out), std::vector<std::string>{GetParam().line}) << run.out;
    ExpectGlfwReason(Lines(run.err), GetParam().glfwError);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramOnStartupFailure,
                         ::testing::Values(StartupFailure{"NoDisplay",
                                                          {{"DISPLAY", std::nullopt}},
                                                          "GLFW could not be initialized!",
                                                          GLFW_PLATFORM_ERROR},
                                           StartupFailure{"DriverWithoutGl33Core",
                                                          {{"MESA_GL_VERSION_OVERRIDE", "3.0"}},
                                                          "Window could not be created!",
                                                          GLFW_VERSION_UNAVAILABLE}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

class ProgramOnWindowsBadShaderFile : public ::testing::TestWithParam<BadFile> {};

// The Linux program's table, with each run closed by the close request.
TEST_P(ProgramOnWindowsBadShaderFile, ReportsWhatTheLinuxProgramReports) {
    REQUIRE_WINDOWS_BUILD();
    const TempDir folder;
    LayOut(GetParam(), folder.Path());
    RunOptions options = UnderWine("quilvane.exe");
    options.workingDirectory = folder.Path();
    options.whileRunning = CloseWindowOf;
    const RunResult run = RunInFreshWine(options);

    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, 0) << run;
    ExpectOutput(Lines(run.out), GetParam().setUp, GetParam().eachFrame, std::nullopt);
    // The reason is Windows' own wording; the file and the folder are named as on Linux.
    const std::vector<std::string> problems = ProgramErrorLines(Lines(run.err));
    if (GetParam().problem.empty()) {
        EXPECT_EQ(problems, std::vector<std::string>{}) << run.err;
    } else {
        ASSERT_EQ(problems.size(), 1U) << run.err;
        const std::string named = ShaderFileProblem(Scene::kShaderPath, WindowsPath(folder.Path()), "");
        EXPECT_EQ(problems[0].rfind(named, 0), 0U) << "expected \"" << named << "...\", got: " << problems[0];
        EXPECT_GT(problems[0].size(), named.size()) << "no reason: " << problems[0];
    }
}

// FIFOs, devices, links and permissions are what a Linux user meets, not a Windows one.
std::vector<BadFile> WindowsBadShaderFiles() {
    std::vector<BadFile> files;
    for (const BadFile& file : BadShaderFiles()) {
        if (!IsPosixOnly(file))
            files.push_back(file);
    }
    return files;
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramOnWindowsBadShaderFile, ::testing::ValuesIn(WindowsBadShaderFiles()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ProgramOnWindowsUnderWinedbg, StopsOnTheLineOfTheFirstFailedCheck) {
    REQUIRE_WINDOWS_BUILD();
    REQUIRE_TOOL(kWine);
    // Without a shader file the first failed check is the vertex stage's attach.
    const TempDir empty;
    RunOptions plain = UnderWine("quilvane.exe");
    plain.workingDirectory = empty.Path();
    plain.whileRunning = CloseWindowOf;
    const RunResult reported = RunInFreshWine(plain);
    const std::optional<Report> report = FirstReport(Lines(reported.out));
    ASSERT_TRUE(report) << reported.out;
    ASSERT_EQ(report->callText, kAttachVs);

    RunOptions debugged;
    debugged.executable = kWine.path;
    debugged.arguments = {"winedbg", WindowsBin() + "/quilvane.exe"};
    debugged.workingDirectory = empty.Path();
    debugged.timeout = std::chrono::seconds(120);
    // `quit` alone would leave the program running.
    debugged.input = "cont\nbt\nkill\nquit\n";
    const RunResult run = RunInFreshWine(debugged);
    ASSERT_FALSE(run.timedOut);
    std::smatch innermost;
    ASSERT_TRUE(std::regex_search(run.out, innermost, std::regex("=>0 ([^\r\n]*)"))) << run.out;
    const std::string site = "Shader.cpp:" + std::to_string(report->line) + "]";
    EXPECT_NE(innermost[1].str().find(site), std::string::npos) << "frame 0 is not at " << site << ":\n"
                                                                << run.out;
}

} // namespace
