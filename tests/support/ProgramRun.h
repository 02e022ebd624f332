#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// Runs a real program in a child process, the way a user would start it, and
// collects what it wrote. Tests drive it only from outside: environment,
// working directory, preloaded libraries, and the X server.
struct RunOptions {
    std::string executable;
    std::vector<std::string> arguments;
    std::string workingDirectory;
    // A value sets the variable; nullopt removes it from the child's environment.
    std::map<std::string, std::optional<std::string>> environment;
    // Called with the child's pid once it has started, on a thread of its own beside the
    // wait, so the timeout holds even while it runs. It must return once the child is gone.
    std::function<void(pid_t)> whileRunning;
    std::chrono::seconds timeout{60};
};

struct RunResult {
    // The exit status (0-255), or -1 when the child was killed by a signal.
    int exitStatus = -1;
    int signal = 0;
    bool timedOut = false;
    // Taken just before the child was started, on the clock the probe stamps events with.
    std::chrono::steady_clock::time_point started;
    // The child's peak resident memory.
    long peakResidentKiB = 0;
    std::string out;
    std::string err;

    std::vector<std::string> OutLines() const;
};

// The lines of `text`, without their line feeds.
std::vector<std::string> SplitLines(const std::string& text);

inline bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

RunResult RunProgram(const RunOptions& options);

// A fresh, empty folder under the system's temporary folder, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_Path; }
    // Writes `content` to Path()/relative, creating the folders on the way.
    std::string Write(const std::string& relative, const std::string& content) const;

private:
    std::string m_Path;
};

std::string ReadFile(const std::string& path);
