#include "ProgramRun.h"

#include "LineFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <linux/capability.h>
#include <mutex>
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

// The standard error of each run of the current test and of its suite's set-up,
// for RunsOfFailedTests. Runs may come from several threads of a test.
struct RecordedRun {
    std::string executable;
    std::string err;
};
std::mutex s_RecordedMutex;
std::vector<RecordedRun> s_SuiteRuns, s_TestRuns;

void Record(const std::string& executable, const std::string& err) {
    if (err.empty())
        return;
    const std::lock_guard<std::mutex> lock(s_RecordedMutex);
    const bool inTest = ::testing::UnitTest::GetInstance()->current_test_info() != nullptr;
    (inTest ? s_TestRuns : s_SuiteRuns).push_back({executable, err});
}

// A failed check on a run shows what the test compared (its output, its frames),
// but a program's reason, such as a shader file's own line of a compile error,
// is on its standard error: each failed test is followed by that of its runs.
class RunsOfFailedTests : public ::testing::EmptyTestEventListener {
    // Each run shows at most this many lines, after folding repetition, so that a
    // failure still fits on a page.
    static constexpr std::size_t kMostLines = 20;

    void OnTestSuiteStart(const ::testing::TestSuite&) override {
        const std::lock_guard<std::mutex> lock(s_RecordedMutex);
        s_SuiteRuns.clear();
        m_SuiteShown = false;
    }
    void OnTestStart(const ::testing::TestInfo&) override {
        const std::lock_guard<std::mutex> lock(s_RecordedMutex);
        s_TestRuns.clear();
    }
    void OnTestEnd(const ::testing::TestInfo& test) override {
        if (!test.result()->Failed())
            return;
        const std::lock_guard<std::mutex> lock(s_RecordedMutex);
        // The suite's runs are shown with its first failed test only.
        if (!m_SuiteShown)
            Show(s_SuiteRuns, "this test suite's set-up");
        m_SuiteShown = true;
        Show(s_TestRuns, "this test");
    }

    static void Show(const std::vector<RecordedRun>& runs, const char* startedBy) {
        for (const RecordedRun& run : runs) {
            LineFolder folder;
            std::vector<std::string> lines;
            for (const std::string& line : SplitLines(run.err)) {
                const std::vector<std::string> shown = folder.Add(line);
                lines.insert(lines.end(), shown.begin(), shown.end());
            }
            const std::vector<std::string> rest = folder.Finish();
            lines.insert(lines.end(), rest.begin(), rest.end());
            std::cout << "Standard error of " << std::filesystem::path(run.executable).filename().string()
                      << ", started by " << startedBy << ":\n";
            for (std::size_t i = 0; i < lines.size() && i < kMostLines; ++i)
                std::cout << "  " << lines[i] << "\n";
            if (lines.size() > kMostLines)
                std::cout << "  ... and " << lines.size() - kMostLines << " lines more\n";
        }
        std::cout << std::flush;
    }

    bool m_SuiteShown = false;
};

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
    Record(options.executable, result.err);
    return result;
}

void ShowStandardErrorOfFailedTestsRuns() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new RunsOfFailedTests);
}
