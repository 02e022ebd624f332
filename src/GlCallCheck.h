#pragma once

#include <GL/glew.h>

// Drains GL's error queue so that a check only sees errors of the call it wraps.
void ClearGlErrors();

// Reads one pending GL error; on an error writes one report line and returns false.
bool ReportGlError(const char* callText, const char* file, int line);

// Stops an attached debugger at the failing call site; does nothing without one.
void BreakIntoDebugger();

#define CHECK_OR_BREAK(condition)                                                                            \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            BreakIntoDebugger();                                                                             \
    } while (false)

// Deliberately a sequence of statements rather than a block, so that a wrapped
// declaration (`GL_CHECKED(GLint x = glGet...(...))`) stays in scope afterwards.
#define GL_CHECKED(call)                                                                                     \
    ClearGlErrors();                                                                                         \
    call;                                                                                                    \
    CHECK_OR_BREAK(ReportGlError(#call, __FILE__, __LINE__))
