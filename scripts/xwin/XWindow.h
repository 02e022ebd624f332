#pragma once

#include <chrono>
#include <sys/types.h>

// Small Xlib helpers for driving the program from outside, on the display named
// by DISPLAY. Windows are found by _NET_WM_PID, so parallel runs never collide.

// The viewable window of process `pid` (a top-level one, or a client window that a
// window manager put in its frame), or 0 if none appears in time (or the process
// ends first).
unsigned long WaitForWindowOfProcess(pid_t pid, std::chrono::milliseconds timeout);

// Whether `window` is a direct child of the root window: true without a window
// manager, false once a reparenting one has put it in a frame.
bool IsChildOfRoot(unsigned long window);

// Sends WM_DELETE_WINDOW, the request a window manager's close button sends.
bool RequestClose(unsigned long window);
