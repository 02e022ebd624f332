#pragma once

#include "ProgramRun.h"
#include "XWindow.h"

#include <gtest/gtest.h>

// Where the build put the program and the probe; the build defines these.
inline const char* const kProgram = QUILVANE_PROGRAM;
inline const char* const kProgramDirectory = QUILVANE_PROGRAM_DIR;
inline const char* const kProbeLibrary = QUILVANE_PROBE_LIBRARY;

// The program as a user runs it: from the folder that holds res/.
inline RunOptions ProgramOptions() {
    RunOptions options;
    options.executable = kProgram;
    options.workingDirectory = kProgramDirectory;
    return options;
}

// The program with the probe preloaded, asked to close once it has presented `frames` frames.
inline RunOptions ProbedProgram(long frames) {
    RunOptions options = ProgramOptions();
    options.environment["LD_PRELOAD"] = kProbeLibrary;
    options.environment["QUILVANE_PROBE_CLOSE_AFTER"] = std::to_string(frames);
    return options;
}

// Sends the window's close request once the window of `pid` is viewable.
inline void CloseWindowOf(pid_t pid) {
    const unsigned long window = WaitForWindowOfProcess(pid, std::chrono::seconds(30));
    ASSERT_NE(window, 0UL) << "the program's window never appeared";
    EXPECT_TRUE(RequestClose(window));
}
