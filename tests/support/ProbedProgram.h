#pragma once

// The real program as the end-to-end tests start it: plain, with the probe
// preloaded, or under an outside tool.
#include "ProgramRun.h"
#include "Tools.h"
#include "XWindow.h"

#include <gtest/gtest.h>

#include <csignal>
#include <initializer_list>
#include <ostream>
#include <string>

// Where the build put the program and the probe; the build defines these.
inline const char* const kProgram = QUILVANE_PROGRAM;
inline const char* const kProgramDirectory = QUILVANE_PROGRAM_DIR;
inline const char* const kProbeLibrary = QUILVANE_PROBE_LIBRARY;
// The same scene in raw GL (bench/Baseline.cpp).
inline const char* const kBaseline = QUILVANE_BASELINE;

// `executable` as a user runs the program: from the folder that holds res/.
inline RunOptions ProgramOptions(const std::string& executable = kProgram) {
    RunOptions options;
    options.executable = executable;
    options.workingDirectory = kProgramDirectory;
    return options;
}

// `executable` (the program by default) with the probe preloaded, asked to close
// once it has presented `frames` frames (0: never; it is closed from outside).
inline RunOptions ProbedProgram(long frames, const std::string& executable = kProgram) {
    RunOptions options = ProgramOptions(executable);
    options.environment["LD_PRELOAD"] = kProbeLibrary;
    options.environment["QUILVANE_PROBE_CLOSE_AFTER"] = std::to_string(frames);
    return options;
}

// The same run under `tool` (a debugger, valgrind, a tracer): the tool's own
// arguments come first, then the program and its arguments. The environment
// goes to the tool, which hands it on.
inline RunOptions UnderTool(RunOptions run, const std::string& tool,
                            std::initializer_list<std::string> toolArguments) {
    std::vector<std::string> arguments(toolArguments);
    arguments.push_back(run.executable);
    arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
    run.executable = tool;
    run.arguments = arguments;
    return run;
}

// `apitrace dump` of a trace, a line each; -v keeps the glGetError calls.
inline std::vector<std::string> ApitraceDumpLines(const std::string& trace) {
    RunOptions dump;
    dump.executable = kApitrace.path;
    dump.arguments = {"dump", "-v", "--color=never", trace};
    return RunProgram(dump).OutLines();
}

// A start-up that must fail: what in its surroundings makes it fail, the one
// line it must write before it exits with -1, and the GLFW error code whose
// reason goes to standard error (0: GLFW has nothing to say).
struct StartupFailure {
    const char* name;
    std::map<std::string, std::optional<std::string>> environment;
    const char* line;
    int glfwError = 0;
};

inline std::ostream& operator<<(std::ostream& out, const StartupFailure& testCase) {
    return out << testCase.name;
}

// The window of `pid` once it is viewable, or 0. When none comes, the test fails
// saying why, and a program still running is killed at once: nothing else would
// close it, and the run would wait out its whole timeout.
inline unsigned long WindowOrStop(pid_t pid, std::chrono::seconds timeout = std::chrono::seconds(30)) {
    const WindowOfProcess window = WaitForWindowOfProcess(pid, timeout);
    if (!window.id) {
        ADD_FAILURE() << "the program's window never appeared: " << window.whyNot;
        if (!window.processEnded)
            kill(pid, SIGKILL);
    }
    return window.id;
}

// Sends the window's close request once the window of `pid` is viewable.
inline void CloseWindowOf(pid_t pid) {
    if (const unsigned long window = WindowOrStop(pid)) {
        EXPECT_TRUE(RequestClose(window));
    }
}
