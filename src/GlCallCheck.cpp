// The GL call check: draining GL's error queue, reporting the first error of a
// call with its text and position, and the break into a debugger after it.
#include "GlCallCheck.h"

#include <iostream>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#endif

void ClearGlErrors() {
    while (glGetError() != GL_NO_ERROR) {
    }
}

bool ReportGlError(const char* callText, const char* file, int line) {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return true;
    std::cout << "[OpenGL Error] (" << error << "): " << callText << " " << file << ":" << line << std::endl;
    return false;
}

#ifdef _WIN32

bool DebuggerAttached() {
    return IsDebuggerPresent();
}

void BreakIntoDebugger() {
    DebugBreak();
}

#else

namespace {

bool IsTraced() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // strtol, not stol: nothing here catches, and a line that does not parse must not end the program.
        if (line.compare(0, 10, "TracerPid:") == 0)
            return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
    }
    return false;
}

void IgnoreTrap(int) {}

} // namespace

bool DebuggerAttached() {
    if (!IsTraced())
        return false;
    // A tracer that is not a debugger (strace) hands SIGTRAP back to us, and
    // its default action would end the program; a debugger stops first.
    static const bool handlerInstalled = [] {
        std::signal(SIGTRAP, IgnoreTrap);
        return true;
    }();
    return handlerInstalled;
}

void BreakIntoDebugger() {
    std::raise(SIGTRAP);
}

#endif
