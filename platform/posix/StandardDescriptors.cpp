// A program started with a standard descriptor closed (`quilvane >&-`) hands that
// number to the next file it opens: the X connection took descriptor 1, the
// version line went into the X protocol stream, and the program hung in its first
// buffer swap. Each closed one is opened on /dev/null before main runs, so what
// is written to it is dropped instead.
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct StandardDescriptorsOpen {
    StandardDescriptorsOpen() {
        for (int fd = 0; fd <= 2; ++fd) {
            if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
                continue;
            // open takes the lowest free number: fd itself, since those below it are open.
            const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != fd) {
                dup2(opened, fd);
                close(opened);
            }
        }
    }
};

const StandardDescriptorsOpen kStandardDescriptorsOpen;

} // namespace
