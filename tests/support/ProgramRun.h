#pragma once

#include "Files.h"

#include <chrono>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// Runs a real program in a child process, the way a user would start it, and
// collects what it wrote (POSIX: fork and exec). Tests drive it only from outside: environment,
// working directory, preloaded libraries, and the X server.
struct RunOptions {
    std::string executable;
    std::vector<std::string> arguments;
    std::string workingDirectory;
    // A value sets the variable; nullopt removes it from the child's environment.
    std::map<std::string, std::optional<std::string>> environment;
    // Called with the child's pid once it has started, on a thread of its own beside the
    // wait, so the timeout holds even while it runs. It must return once the child is gone.
    std::function<void(pid_t)> whileRunning;
    // At the timeout the child is killed with every process it started (its process group).
    std::chrono::seconds timeout{60};
    // What the child reads on standard input (nothing by default).
    std::string input;
    // Standard descriptors (0, 1, 2) the child starts with closed.
    std::vector<int> closedDescriptors;
    // Started as root, the child gives up root's power to read any file (Linux's
    // CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH, for good), so that file permissions hold for it.
    bool honourFilePermissions = false;
};

struct RunResult {
    // The exit status (0-255), or -1 when the child was killed by a signal.
    int exitStatus = -1;
    int signal = 0;
    bool timedOut = false;
    // Taken just before the child was started, on the clock the probe stamps events with.
    std::chrono::steady_clock::time_point started;
    // The child's peak resident memory.
    long peakResidentKiB = 0;
    std::string out;
    std::string err;

    std::vector<std::string> OutLines() const;
};

// How the run ended (exit status, signal, or timeout), then both streams: what a
// failed check on the run prints.
std::ostream& operator<<(std::ostream& out, const RunResult& run);

RunResult RunProgram(const RunOptions& options);

// Installs the listener that follows each failed test with the standard error of
// the programs it ran (and its suite's set-up ran): the kinds that run programs
// call it in their main.
void ShowStandardErrorOfFailedTestsRuns();
