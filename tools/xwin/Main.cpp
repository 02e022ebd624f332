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
    const WindowOfProcess window = WaitForWindowOfProcess(pid, std::chrono::seconds(seconds));
    if (!window.id) {
        std::fprintf(stderr, "%s: %s\n", argv[0], window.whyNot.c_str());
        return 1;
    }
    if (std::strcmp(argv[1], "id") == 0) {
        std::printf("0x%lx\n", window.id);
        return 0;
    }
    return RequestClose(window.id) ? 0 : 1;
}
