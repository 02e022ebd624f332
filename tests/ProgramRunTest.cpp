// The harness's own promises: a run that outlives its timeout is ended with
// everything it started, so that no test leaves a process behind (a browser a
// driver launched once ran on at full speed for an hour, orphaned); and a failed
// test shows what the program it ran said on standard error.
#include "support/ProbedProgram.h"
#include "support/ProgramRun.h"
#include "support/ShaderTexts.h"

#include "Scene.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

namespace {

TEST(TheHarness, EndsWhatATimedOutRunStartedWithIt) {
    const TempDir folder;
    const std::string pidFile = folder.Path() + "/grandchild";
    RunOptions options;
    options.executable = "/bin/sh";
    options.arguments = {"-c", "sleep 300 & echo $! > '" + pidFile + "'; wait"};
    options.timeout = std::chrono::seconds(1);
    const RunResult run = RunProgram(options);
    ASSERT_TRUE(run.timedOut) << run;

    const pid_t grandchild = static_cast<pid_t>(std::stol(ReadFile(pidFile)));
    // Killed, it may stay a zombie until init reaps it: it no longer runs.
    bool gone = false;
    for (int tries = 0; tries < 100 && !gone; ++tries) {
        const std::string stat = ReadFile("/proc/" + std::to_string(grandchild) + "/stat");
        const auto close = stat.rfind(')');
        gone =
            stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(gone) << "process " << grandchild << ", started by the run, still runs";
    if (!gone)
        kill(grandchild, SIGKILL);
}

// Fails on purpose; run only by the test below, which looks at what it printed.
TEST(TheHarness, DISABLED_FailsOnAProgramWhoseFragmentStageDoesNotCompile) {
    const TempDir folder;
    folder.Write(Scene::kShaderPath, std::string(kGoodVertex) + kBrokenFragment);
    RunOptions options = ProbedProgram(2);
    options.workingDirectory = folder.Path();
    EXPECT_EQ(RunProgram(options).OutLines().size(), 1U);
}

TEST(TheHarness, FollowsAFailedTestWithTheProgramsStandardError) {
    RunOptions self;
    self.executable = std::filesystem::read_symlink("/proc/self/exe").string();
    self.arguments = {"--gtest_also_run_disabled_tests",
                      "--gtest_filter=TheHarness.DISABLED_FailsOnAProgramWhoseFragmentStageDoesNotCompile"};
    self.timeout = std::chrono::seconds(120);
    const RunResult run = RunProgram(self);
    EXPECT_EQ(run.exitStatus, 1) << run;
    // The broken line is the file's line 8, as the program names it.
    const std::string shown =
        "Standard error of quilvane, started by this test:\n  " + std::string(Scene::kShaderPath) + ":8:";
    EXPECT_NE(run.out.find(shown), std::string::npos) << run;
    EXPECT_EQ(run.out.find("Standard error of"), run.out.rfind("Standard error of"))
        << "one run, shown once\n"
        << run;
}

} // namespace
