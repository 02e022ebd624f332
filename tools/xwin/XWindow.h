#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>

// Small Xlib helpers for driving the program from outside, on the display named
// by DISPLAY. Windows are found by _NET_WM_PID, so parallel runs never collide.

struct WindowOfProcess {
    // 0 when there is none.
    unsigned long id = 0;
    // Why there is none: the display could not be opened, the process ended, or
    // none appeared in time.
    std::string whyNot;
    bool processEnded = false;
};

// The viewable window of process `pid` (a top-level one, or a client window that a
// window manager put in its frame), waited for up to `timeout`. A display that
// cannot be opened is said at once, not waited out.
WindowOfProcess WaitForWindowOfProcess(pid_t pid, std::chrono::milliseconds timeout);

// Whether `window` is a direct child of the root window: true without a window
// manager, false once a reparenting one has put it in a frame.
bool IsChildOfRoot(unsigned long window);

// Sends WM_DELETE_WINDOW, the request a window manager's close button sends.
bool RequestClose(unsigned long window);

// Whether a connection to the display opens (and closes it again).
bool DisplayLetsUsIn();
