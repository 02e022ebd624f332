#pragma once

#include <chrono>
#include <sys/types.h>

// Small Xlib helpers for driving the program from outside, on the display named
// by DISPLAY. Windows are found by _NET_WM_PID, so parallel runs never collide.

// The viewable top-level window of process `pid`, or 0 if none appears in time
// (or the process ends first).
unsigned long WaitForWindowOfProcess(pid_t pid, std::chrono::milliseconds timeout);

// Sends WM_DELETE_WINDOW, the request a window manager's close button sends.
bool RequestClose(unsigned long window);
