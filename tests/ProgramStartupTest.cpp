// The real program binary, started the way a user starts it.
#include "support/ProbedProgram.h"
#include "support/ProgramOutput.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(ProgramStartup, WritesTheVersionLineOnceAndExitsWithZeroWhenTheWindowIsClosed) {
    RunOptions options = ProgramOptions();
    options.whileRunning = CloseWindowOf;
    const RunResult run = RunProgram(options);

    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, 0) << run;
    const auto lines = run.OutLines();
    // Fatal, because lines[0] is read next.
    ASSERT_EQ(lines.size(), 1U) << run.out;
    // rfind with position 0 can match only at the start, so this is a "starts with" test. The size
    // check after it makes sure that something follows the prefix.
    EXPECT_EQ(lines[0].rfind(kVersionPrefix, 0), 0U) << lines[0];
    EXPECT_GT(lines[0].size(), kVersionPrefix.size());
    EXPECT_EQ(ProgramErrorLines(run.err), std::vector<std::string>{}) << "a good run explains nothing";
}

TEST(ProgramStartup, IgnoresItsArguments) {
    RunOptions options = ProbedProgram(2);
    // The second argument looks like a shader path, so a program that took it for its shader file
    // would be likely to print more than the version line.
    options.arguments = {"--help", "res/shaders/Missing.shader"};
    const RunResult run = RunProgram(options);
    EXPECT_EQ(run.exitStatus, 0) << run;
    EXPECT_EQ(run.OutLines().size(), 1U) << run.out;
}

// One test body serves every start-up failure; a case supplies the environment that provokes it,
// the line expected on standard output and the GLFW error, if there is one.
class ProgramStartupFailure : public ::testing::TestWithParam<StartupFailure> {};

TEST_P(ProgramStartupFailure, WritesItsOneLineAndExitsWithMinusOne) {
    RunOptions options = ProgramOptions();
    // A case's entry replaces one of the same name that is already in the options. Its value may
    // be nullopt instead of a string, as in the NoDisplay case.
    for (const auto& [name, value] : GetParam().environment)
        options.environment[name] = value;
    const RunResult run = RunProgram(options);

    ASSERT_FALSE(run.timedOut);
    // A parent sees only the low eight bits of an exit status, so -1 arrives as 255.
    EXPECT_EQ(run.exitStatus, 255) << run;
    // The whole output is compared, so a version line or a second message before the exit would
    // fail the test.
    EXPECT_EQ(run.out, std::string(GetParam().line) + "\n");
    ExpectGlfwReason(SplitLines(run.err), GetParam().glfwError);
}

#ifdef GLFW_PLATFORM_UNAVAILABLE
// GLFW 3.4 looks for a platform it can use first, and finds none.
constexpr int kNoDisplayError = GLFW_PLATFORM_UNAVAILABLE;
#else
// Chosen by the GLFW header at compile time: without the newer constant, a missing display is
// expected as a plain platform error.
constexpr int kNoDisplayError = GLFW_PLATFORM_ERROR;
#endif

// LoaderFails names no GLFW error, because there the window exists and it is GLEW that fails. The
// last argument turns a case's name into the test's suffix, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramStartupFailure,
    ::testing::Values(StartupFailure{"NoDisplay",
                                     {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
                                     "GLFW could not be initialized!",
                                     kNoDisplayError},
                      // Mesa then refuses a 3.3 core context, as an old driver would.
                      StartupFailure{"DriverWithoutGl33Core",
                                     {{"MESA_GL_VERSION_OVERRIDE", "3.1"}},
                                     "Window could not be created!",
                                     GLFW_VERSION_UNAVAILABLE},
                      // Indirect rendering (GLX over the X protocol) stops at OpenGL 1.4.
                      StartupFailure{"IndirectRendering",
                                     {{"LIBGL_ALWAYS_INDIRECT", "1"}},
                                     "Window could not be created!",
                                     GLFW_VERSION_UNAVAILABLE},
                      StartupFailure{"LoaderFails",
                                     {{"LD_PRELOAD", kProbeLibrary}, {"QUILVANE_PROBE_LOADER_FAIL", "1"}},
                                     "GLEW could not be initialized"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Started with standard descriptors closed (`quilvane >&-`), the program must not
// hand them to the files it opens (the X connection took descriptor 1 and hung the
// first swap). Without a shader file it writes to both of its streams: it runs and
// closes as usual, and what reaches a stream that is open stays whole.
class ProgramWithClosedDescriptors : public ::testing::TestWithParam<std::vector<int>> {};

TEST_P(ProgramWithClosedDescriptors, RunsAndClosesWithZero) {
    constexpr int kFrames = 3;
    const TempDir noShaderFile;
    RunOptions options = ProbedProgram(kFrames);
    options.workingDirectory = noShaderFile.Path();
    options.closedDescriptors = GetParam();
    // A hang is the failure looked for here, so this limit decides how long a broken program holds
    // up the suite.
    options.timeout = std::chrono::seconds(30);
    const RunResult run = RunProgram(options);

    ASSERT_FALSE(run.timedOut) << "the program hung";
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitStatus, 0) << run;
    // A closed stream has nothing to compare, so its check is skipped. With {0} both streams are
    // checked; with {0, 1, 2} neither is, and only the clean end of the run counts.
    const auto closed = [&](int fd) { return std::count(GetParam().begin(), GetParam().end(), fd) > 0; };
    if (!closed(1)) {
        ExpectOutput(run.OutLines(), kNoStages, kUnlinkedFrame, kFrames);
    }
    if (!closed(2)) {
        // Exactly one line for the whole run, although the program draws several frames.
        EXPECT_EQ(ProgramErrorLines(run.err).size(), 1U) << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramWithClosedDescriptors,
                         ::testing::Values(std::vector<int>{0}, std::vector<int>{1}, std::vector<int>{2},
                                           std::vector<int>{0, 1, 2}),
                         [](const auto& testInfo) {
                             // The digits are joined to the word, so {0, 1, 2} becomes Closed012.
                             std::string name = "Closed";
                             for (const int fd : testInfo.param)
                                 name += std::to_string(fd);
                             return name;
                         });

// In libstdc++, streaming a null char pointer marks the stream as bad and silences all that
// follows. The poll errors come after the version line, so they show whether standard output still
// works.
TEST(ProgramStartup, KeepsReportingAfterTheDriverGivesNoVersionString) {
    RunOptions options = ProbedProgram(3);
    options.environment["QUILVANE_PROBE_NULL_VERSION"] = "1";
    options.environment["QUILVANE_PROBE_POLL_ERROR"] = "1";
    const RunResult run = RunProgram(options);

    EXPECT_EQ(run.exitStatus, 0) << run;
    const auto lines = run.OutLines();
    // The version line, then one report for each of the three frames.
    ASSERT_EQ(lines.size(), 4U) << run.out;
    EXPECT_EQ(lines[0].rfind(kVersionPrefix, 0), 0U) << lines[0];
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::optional<Report> report = ParseReport(lines[i]);
        // Fatal, because the report is dereferenced below and a line that does not parse gives
        // none.
        ASSERT_TRUE(report) << lines[i];
        EXPECT_EQ(report->code, static_cast<unsigned>(GL_INVALID_ENUM));
        EXPECT_EQ(report->callText, "glfwPollEvents()");
        // Only the end of the path is compared, so the test does not depend on where the source
        // tree lies.
        EXPECT_TRUE(EndsWith(report->file, "src/Main.cpp")) << report->file;
    }
}

} // namespace
