// The harness's own promise: a run that outlives its timeout is ended with
// everything it started, so that no test leaves a process behind (a browser a
// driver launched once ran on at full speed for an hour, orphaned).
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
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

} // namespace
