#include "ProgramRun.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <ostream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

std::vector<std::string> RunResult::OutLines() const {
    return SplitLines(out);
}

std::ostream& operator<<(std::ostream& out, const RunResult& run) {
    if (run.timedOut)
        out << "timed out, and was killed";
    else if (run.signal != 0)
        out << "killed by signal " << run.signal << " (" << strsignal(run.signal) << ")";
    else
        out << "exit status " << run.exitStatus;
    return out << "\nstandard output:\n" << run.out << "standard error:\n" << run.err;
}

namespace {

std::vector<std::string> ChildEnvironment(const RunOptions& options) {
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : options.environment) {
        if (value)
            merged[name] = *value;
        else
            merged.erase(name);
    }
    std::vector<std::string> result;
    result.reserve(merged.size());
    for (const auto& [name, value] : merged)
        result.push_back(name + '=' + value);
    return result;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (auto& text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

RunResult RunProgram(const RunOptions& options) {
    TempDir capture;
    const std::string outPath = capture.Path() + "/out", errPath = capture.Path() + "/err";

    // Everything the child needs is prepared before fork: only async-signal-safe calls after it.
    std::vector<std::string> argStrings{options.executable};
    argStrings.insert(argStrings.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> envStrings = ChildEnvironment(options);
    std::vector<char*> argv = Pointers(argStrings), envp = Pointers(envStrings);
    const int outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::string inPath = options.input.empty() ? "/dev/null" : capture.Write("in", options.input);
    const int inFd = open(inPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (outFd < 0 || errFd < 0 || inFd < 0)
        throw std::runtime_error("cannot open capture files");

    RunResult result;
    result.started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // A group of its own: at the timeout, whatever it started goes with it (a
        // browser a driver launched would otherwise run on, orphaned).
        setpgid(0, 0);
        dup2(inFd, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        for (const int fd : options.closedDescriptors)
            close(fd);
        // Dropped from the bounding set, they stay gone across exec.
        if (options.honourFilePermissions && geteuid() == 0 &&
            (prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
             prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0))
            _exit(125);
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(outFd);
    close(errFd);
    close(inFd);
    if (pid < 0)
        throw std::runtime_error("fork failed");

    // The deadline covers the callback too: it runs beside the wait, so a callback
    // that hangs cannot hang the run; killing the child ends the callback's wait.
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    std::thread callback;
    if (options.whileRunning)
        callback = std::thread(options.whileRunning, pid);
    int status = 0;
    rusage usage{};
    while (true) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            throw std::runtime_error("wait4 failed");
        if (std::chrono::steady_clock::now() > deadline && !result.timedOut) {
            result.timedOut = true;
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (callback.joinable())
        callback.join();
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    result.peakResidentKiB = usage.ru_maxrss;
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}
