// The tests' own X server: it outlasts its clients coming and going, and lets in
// no client but this run's. A test that fails here fails for the display, not the program.
#include "XWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A child process that opens and closes the display `opens` times, then says how
// many of the opens failed. Several can run at once. With `xauthority` set, the
// child offers that file's cookies instead of the run's.
class OpeningProcess {
public:
    explicit OpeningProcess(int opens, const char* xauthority = nullptr) {
        if (pipe(m_Fds) != 0)
            return;
        m_Pid = fork();
        if (m_Pid != 0)
            return;
        if (xauthority)
            setenv("XAUTHORITY", xauthority, 1);
        int failed = 0;
        for (int i = 0; i < opens; ++i) {
            if (!DisplayLetsUsIn())
                ++failed;
        }
        _exit(write(m_Fds[1], &failed, sizeof failed) == sizeof failed ? 0 : 1);
    }
    OpeningProcess(const OpeningProcess&) = delete;
    OpeningProcess& operator=(const OpeningProcess&) = delete;
    ~OpeningProcess() {
        close(m_Fds[0]);
        close(m_Fds[1]);
    }

    // The failed opens, or -1 when the child could not be started or said nothing.
    int FailedOpens() {
        int failed = -1;
        if (m_Pid <= 0)
            return failed;
        close(m_Fds[1]);
        m_Fds[1] = -1;
        if (read(m_Fds[0], &failed, sizeof failed) != sizeof failed)
            failed = -1;
        waitpid(m_Pid, nullptr, 0);
        m_Pid = 0;
        return failed;
    }

private:
    int m_Fds[2] = {-1, -1};
    pid_t m_Pid = -1;
};

// These hold the display the scripts start (scripts/lib.sh); a display of the
// user's own (an Xvfb started by hand, a desktop) is the user's to set up.
#define REQUIRE_THE_TESTS_DISPLAY()                                                                          \
    do {                                                                                                     \
        const char* display = std::getenv("DISPLAY");                                                        \
        const char* started = std::getenv("QUILVANE_VIRTUAL_DISPLAY");                                       \
        if (!display || !started || std::string(display) != started)                                         \
            GTEST_SKIP() << "the tests run on a display the scripts did not start ("                         \
                         << (display ? display : "none") << "): what it lets in is its own";                 \
    } while (false)

// By default an X server resets when its last client leaves, and a client that
// connects during the reset is refused: with tests starting and ending programs
// all the time, some of them then fail for no fault of their own.
TEST(TheTestsDisplay, LetsEveryClientInWhileOthersComeAndGoAtOnce) {
    REQUIRE_THE_TESTS_DISPLAY();
    constexpr int kOpens = 300;
    OpeningProcess first(kOpens), second(kOpens);
    const int failed[] = {first.FailedOpens(), second.FailedOpens()};
    for (const int count : failed)
        EXPECT_EQ(count, 0) << "opens of " << std::getenv("DISPLAY") << " failed, of " << kOpens
                            << " in one process (-1: it did not run); an Xvfb started without -noreset"
                            << " does this (scripts/lib.sh starts the tests' display)";
}

// X clients reach servers through the abstract socket namespace, which roots and
// private /tmp folders share with the host: another run's clients can name this
// display. Without this run's cookie they must not get in.
TEST(TheTestsDisplay, RefusesAClientWithoutThisRunsCookie) {
    REQUIRE_THE_TESTS_DISPLAY();
    const char* display = std::getenv("DISPLAY");
    EXPECT_EQ(OpeningProcess(1).FailedOpens(), 0) << "with the run's cookie";
    EXPECT_EQ(OpeningProcess(1, "/dev/null").FailedOpens(), 1)
        << "a client without the run's cookie got into " << display;
}

} // namespace
