#pragma once

// The frame recorder's build (tools/frame: `./scripts/run.sh --frame` and the
// page's Frame panel) compiles src/ with QUILVANE_FRAME_RECORD, and records
// every checked call with the lines that called into the function it is made
// in. A wrapper takes its caller's line as a last, defaulted parameter:
// QUILVANE_CALLER (or QUILVANE_AND_CALLER after other parameters) where it is
// declared, QUILVANE_CALLER_PARAM (QUILVANE_AND_CALLER_PARAM) where it is
// defined. In the program's own build they are all nothing.
#ifdef QUILVANE_FRAME_RECORD

// One caller's line, on the recorder's stack of callers while the call lasts.
// __builtin_FILE and __builtin_LINE in a default argument name the line of the
// call (GCC, clang, MSVC 2019 16.6 and later); the argument lives until the
// end of the statement that made the call.
class CalledFrom {
public:
    CalledFrom(const char* file, int line);
    ~CalledFrom();
    CalledFrom(const CalledFrom&) = delete;
    CalledFrom& operator=(const CalledFrom&) = delete;
    CalledFrom(CalledFrom&&) = delete;
    CalledFrom& operator=(CalledFrom&&) = delete;
};

#define QUILVANE_CALLER const CalledFrom& = CalledFrom(__builtin_FILE(), __builtin_LINE())
#define QUILVANE_AND_CALLER , QUILVANE_CALLER
#define QUILVANE_CALLER_PARAM const CalledFrom&
#define QUILVANE_AND_CALLER_PARAM , const CalledFrom&

#else

#define QUILVANE_CALLER
#define QUILVANE_AND_CALLER
#define QUILVANE_CALLER_PARAM
#define QUILVANE_AND_CALLER_PARAM

#endif
