// The program in a desktop session: a window manager has put its window in a
// frame, and the close request reaches it there.
#include "support/ProbedProgram.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgramInADesktopSession, ItsWindowIsFoundInsideTheManagersFrameAndClosesWithZero) {
    RunOptions options = ProgramOptions();
    bool framed = false;
    options.whileRunning = [&framed](pid_t pid) {
        const unsigned long window = WindowOrStop(pid);
        if (!window)
            return;
        framed = !IsChildOfRoot(window);
        EXPECT_TRUE(RequestClose(window));
    };
    const RunResult run = RunProgram(options);

    ASSERT_FALSE(run.timedOut);
    EXPECT_TRUE(framed) << "the window is a child of the root: no reparenting window manager runs";
    EXPECT_EQ(run.exitStatus, 0) << run;
}

} // namespace
