// The program as a multi-config generator builds it (Visual Studio, Xcode and
// Ninja Multi-Config put each configuration in a folder of its own): built with
// the project's multi-config preset, and started from its own folder, as a
// double-click starts it, it finds its shader file there.
#include "support/ProbedProgram.h"
#include "support/ProgramOutput.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

RunResult Cmake(const std::vector<std::string>& arguments) {
    RunOptions run;
    run.executable = kCmake.path;
    run.arguments = arguments;
    // Presets are read from the folder cmake starts in.
    run.workingDirectory = QUILVANE_SOURCE_DIR;
    run.timeout = std::chrono::seconds(400);
    return RunProgram(run);
}

TEST(ProgramMultiConfig, TheReleaseProgramStartedFromItsOwnFolderFindsItsShaderFile) {
    REQUIRE_TOOL(kNinja);
    const std::string tree = QUILVANE_BINARY_DIR "/multi-config";
    const RunResult configured =
        Cmake({"--preset", "multi-config", "-B", tree, "-DCMAKE_MAKE_PROGRAM=" + std::string(kNinja.path),
               "-DQUILVANE_BUILD_TESTS=OFF"});
    ASSERT_EQ(configured.exitStatus, 0) << configured;
    const RunResult built = Cmake({"--build", tree, "--config", "Release", "--target", "quilvane"});
    ASSERT_EQ(built.exitStatus, 0) << built;

    const std::string folder = tree + "/bin/Release";
    ASSERT_TRUE(std::filesystem::is_regular_file(folder + "/res/shaders/Basic.shader"))
        << "no res/ beside " << folder << "/quilvane";
    RunOptions options = ProbedProgram(3, folder + "/quilvane");
    options.workingDirectory = folder;
    const RunResult run = RunProgram(options);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, 0) << run;
    // The version line alone: no compile failure, no reason on standard error.
    ExpectOutput(run.OutLines(), {}, {}, 3);
    EXPECT_EQ(ProgramErrorLines(run.err), std::vector<std::string>{}) << run.err;
}

} // namespace
