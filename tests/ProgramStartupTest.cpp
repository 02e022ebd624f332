// The real program binary, started the way a user starts it.
#include "support/ProbedProgram.h"
#include "support/ProgramOutput.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

namespace {

TEST(ProgramStartup, WritesTheVersionLineOnceAndExitsWithZeroWhenTheWindowIsClosed) {
    RunOptions options = ProgramOptions();
    options.whileRunning = CloseWindowOf;
    const RunResult run = RunProgram(options);

    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    const auto lines = run.OutLines();
    ASSERT_EQ(lines.size(), 1U) << run.out;
    EXPECT_EQ(lines[0].rfind(kVersionPrefix, 0), 0U) << lines[0];
    EXPECT_GT(lines[0].size(), kVersionPrefix.size());
}

TEST(ProgramStartup, IgnoresItsArguments) {
    RunOptions options = ProbedProgram(2);
    options.arguments = {"--help", "res/shaders/Missing.shader"};
    const RunResult run = RunProgram(options);
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_EQ(run.OutLines().size(), 1U) << run.out;
}

class ProgramStartupFailure : public ::testing::TestWithParam<StartupFailure> {};

TEST_P(ProgramStartupFailure, WritesItsOneLineAndExitsWithMinusOne) {
    RunOptions options = ProgramOptions();
    for (const auto& [name, value] : GetParam().environment)
        options.environment[name] = value;
    const RunResult run = RunProgram(options);

    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, 255) << run.err;
    EXPECT_EQ(run.out, std::string(GetParam().line) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramStartupFailure,
    ::testing::Values(StartupFailure{"NoDisplay",
                                     {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
                                     "GLFW could not be initialized!"},
                      // Mesa then refuses a 3.3 core context, as an old driver would.
                      StartupFailure{"DriverWithoutGl33Core",
                                     {{"MESA_GL_VERSION_OVERRIDE", "3.1"}},
                                     "Window could not be created!"},
                      StartupFailure{"LoaderFails",
                                     {{"LD_PRELOAD", kProbeLibrary}, {"QUILVANE_PROBE_LOADER_FAIL", "1"}},
                                     "GLEW could not be initialized"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ProgramStartup, KeepsReportingAfterTheDriverGivesNoVersionString) {
    RunOptions options = ProbedProgram(3);
    options.environment["QUILVANE_PROBE_NULL_VERSION"] = "1";
    options.environment["QUILVANE_PROBE_POLL_ERROR"] = "1";
    const RunResult run = RunProgram(options);

    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const auto lines = run.OutLines();
    ASSERT_EQ(lines.size(), 4U) << run.out;
    EXPECT_EQ(lines[0].rfind(kVersionPrefix, 0), 0U) << lines[0];
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::optional<Report> report = ParseReport(lines[i]);
        ASSERT_TRUE(report) << lines[i];
        EXPECT_EQ(report->code, static_cast<unsigned>(GL_INVALID_ENUM));
        EXPECT_EQ(report->callText, "glfwPollEvents()");
        EXPECT_TRUE(EndsWith(report->file, "src/Main.cpp")) << report->file;
    }
}

} // namespace
