#pragma once

#include <GL/glew.h>

// Drains GL's error queue so that a check only sees errors of the call it wraps.
void ClearGlErrors();

// Reads one pending GL error; on an error writes one report line and returns false.
bool ReportGlError(const char* callText, const char* file, int line);

// True when a debugger is attached. Under a tracer that is not a debugger
// (strace) it also makes the trap below harmless, so the program runs on.
bool DebuggerAttached();

// Stops an attached debugger. Where the compiler can place a breakpoint
// instruction inline, the debugger stops on the failing check's own line
// (frame #0 in gdb's `bt`); elsewhere it stops inside raise(), with the
// check a few frames up (`up` until the frame is the check's).
void BreakIntoDebugger();
#if defined(_MSC_VER)
#define QUILVANE_DEBUG_TRAP() __debugbreak()
#elif defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// int3 resumes after itself, so a tracer that hands the trap back lets the program go on.
#define QUILVANE_DEBUG_TRAP() __asm__ volatile("int3")
#else
#define QUILVANE_DEBUG_TRAP() BreakIntoDebugger()
#endif

#define CHECK_OR_BREAK(condition)                                                                            \
    do {                                                                                                     \
        if (!(condition) && DebuggerAttached())                                                              \
            QUILVANE_DEBUG_TRAP();                                                                           \
    } while (false)

// Deliberately a sequence of statements rather than a block, so that a wrapped
// declaration (`GL_CHECKED(GLint x = glGet...(...))`) stays in scope afterwards.
// The price: after an unbraced `if`, only the drain is conditional. Brace such
// bodies; clang-tidy's bugprone-multiple-statement-macro (run by the tests)
// catches the unbraced form.
#define GL_CHECKED(call)                                                                                     \
    ClearGlErrors();                                                                                         \
    call;                                                                                                    \
    CHECK_OR_BREAK(ReportGlError(#call, __FILE__, __LINE__))
