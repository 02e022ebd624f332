// quilvane-xwin: finds a process's window, or asks it to close, for the scripts.
//   quilvane-xwin id PID [SECONDS]     prints the window id (0x...) once it is viewable
//   quilvane-xwin close PID [SECONDS]  sends WM_DELETE_WINDOW to it
#include "XWindow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 3 || (std::strcmp(argv[1], "id") != 0 && std::strcmp(argv[1], "close") != 0)) {
        std::fprintf(stderr, "usage: %s id|close PID [SECONDS]\n", argv[0]);
        return 2;
    }
    const pid_t pid = static_cast<pid_t>(std::atol(argv[2]));
    const long seconds = argc > 3 ? std::atol(argv[3]) : 10;
    const unsigned long window = WaitForWindowOfProcess(pid, std::chrono::seconds(seconds));
    if (!window) {
        std::fprintf(stderr, "%s: no window of process %ld\n", argv[0], static_cast<long>(pid));
        return 1;
    }
    if (std::strcmp(argv[1], "id") == 0) {
        std::printf("0x%lx\n", window);
        return 0;
    }
    return RequestClose(window) ? 0 : 1;
}
