// quilvane-fold: copies standard input to standard output, folding repeated lines
// and blocks of lines (LineFolder) into one count line each. On a terminal the
// count of a repetition that goes on is shown live on the last line.
#include "LineFolder.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

// ESC [ K: erases the live count line before what comes next is written over it.
constexpr const char* kEraseLine = "\r\x1b[K";

class Output {
public:
    Output() : m_Live(isatty(STDOUT_FILENO) == 1) {}

    void Lines(const std::vector<std::string>& lines) {
        if (lines.empty())
            return;
        Erase();
        for (const std::string& line : lines)
            std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    void Count(const std::string& count) {
        if (!m_Live || count == m_Shown)
            return;
        Erase();
        std::printf("%s", count.c_str());
        std::fflush(stdout);
        m_Shown = count;
    }

private:
    void Erase() {
        if (!m_Shown.empty())
            std::printf("%s", kEraseLine);
        m_Shown.clear();
    }

    bool m_Live;
    std::string m_Shown;
};

} // namespace

int main() {
    LineFolder folder;
    Output output;
    std::string partial;
    char buffer[1 << 16];
    for (;;) {
        // While a repetition goes on, its live count is brought up to date a few times a second.
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&input, 1, 200);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            output.Count(folder.Pending());
            continue;
        }
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        partial.append(buffer, static_cast<std::size_t>(got));
        std::size_t start = 0;
        for (std::size_t end; (end = partial.find('\n', start)) != std::string::npos; start = end + 1)
            output.Lines(folder.Add(partial.substr(start, end - start)));
        partial.erase(0, start);
        output.Count(folder.Pending());
    }
    if (!partial.empty())
        output.Lines(folder.Add(partial));
    output.Lines(folder.Finish());
    return 0;
}
