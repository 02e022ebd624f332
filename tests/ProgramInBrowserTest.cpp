// The same program in a browser (./scripts/web.sh builds it for WebGL2 and runs
// these): the tests' page in headless Chromium on SwiftShader and in Firefox ESR
// on the tests' display, driven from outside by tests/web/run-page.mjs, and held to
// what the desktop program does.
#include "Scene.h"

#include "support/BadShaderFiles.h"
#include "support/Browsers.h"
#include "support/Frames.h"
#include "support/ProbedProgram.h"
#include "support/ProgramOutput.h"
#include "RampModel.h"
#include "support/ShaderTexts.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <utility>

namespace {

// One run of the page, as tests/web/run-page.mjs left it.
struct PageRun {
    RunResult driver;
    std::vector<std::string> out, err, pageErrors;
    bool ended = false;
    std::vector<Rgb> centres;
    std::vector<Frame> frames;
    // What the page's editor showed first, the page's link at the end, the
    // frames a second it presented, and the text it showed under its canvas.
    std::string editor, hash, rate, shown;
};

// How a run's shader text reaches the page, besides a file the tests' hook lays
// out, and what stands in the page's way.
struct PageText {
    // The text goes in the page's link (index.html#shader=...), as a shared one would.
    bool inLink = false;
    // After that run, the driver types this into the page's editor and presses Run;
    // the page run is then the second one.
    std::optional<std::string> editedTo;
    // index.html opened from the disk; a browser with WebGL2 turned off; the
    // context lost after this many frames (0: never).
    bool fromDisk = false;
    bool noWebGl2 = false;
    int loseContextAfter = 0;
    // The run ends once the page shows this text (the program never ends its own).
    std::string until;
};

// The page's driver (tests/web/run-page.mjs) in one browser, started so once
// for the whole run of this binary and handed one case after another: Firefox
// takes seconds of CPU to start, and the cases are many. It reads a case a line
// on its standard input and writes done.txt in the case's folder last: empty,
// or why it could not drive the case. It closes its browser when its input ends.
class PageDriver {
public:
    PageDriver(Browser browser, bool noWebGl2) {
        int pipeEnds[2];
        if (pipe2(pipeEnds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2 failed");
        std::vector<std::string> arguments = {kNode.path, QUILVANE_SOURCE_DIR "/tests/web/run-page.mjs",
                                              WebDir() + "/test", ToolOf(browser).path};
        if (noWebGl2)
            arguments.push_back("--no-webgl2");
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
        // A group of its own: at a timeout its browser goes with it.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        const int spawned = posix_spawn(&m_Pid, argv[0], &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        close(pipeEnds[0]);
        m_Input = pipeEnds[1];
        if (spawned != 0)
            m_Pid = -1;
    }
    ~PageDriver() {
        close(m_Input);
        // Its browser closes at the end of its input; one that does not, in time, is killed.
        for (int i = 0; i < 600 && Running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Kill();
    }
    PageDriver(const PageDriver&) = delete;
    PageDriver& operator=(const PageDriver&) = delete;

    bool Running() {
        if (m_Pid <= 0)
            return false;
        int status = 0;
        if (waitpid(m_Pid, &status, WNOHANG) == 0)
            return true;
        m_Pid = -1;
        return false;
    }

    // The case (CASE_JSON's path) driven into FOLDER, as a run's result: status 0
    // when it was driven, else 1 and why; at the timeout the driver is killed.
    RunResult Run(const std::string& casePath, const std::string& folder) {
        RunResult result;
        result.started = std::chrono::steady_clock::now();
        const std::string line = casePath + "\t" + folder + "\n";
        // A driver that has just gone makes the write fail, not end this process.
        signal(SIGPIPE, SIG_IGN);
        if (!Running() || write(m_Input, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            result.err = "the page's driver (tests/web/run-page.mjs) is not running";
            return result;
        }
        const std::string done = folder + "/done.txt";
        const auto deadline = result.started + std::chrono::seconds(120);
        while (!std::filesystem::exists(done)) {
            if (!Running()) {
                result.err = "the page's driver (tests/web/run-page.mjs) ended before the case was done";
                return result;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                Kill();
                result.timedOut = true;
                return result;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        result.err = ReadFile(done);
        result.exitStatus = result.err.empty() ? 0 : 1;
        return result;
    }

private:
    void Kill() {
        if (!Running())
            return;
        kill(-m_Pid, SIGKILL);
        waitpid(m_Pid, nullptr, 0);
        m_Pid = -1;
    }

    pid_t m_Pid = -1;
    int m_Input = -1;
};

// The driver for BROWSER (with WebGL2 turned off, or not), started on first
// use and started again once it has gone (killed at a timeout).
PageDriver& DriverFor(Browser browser, bool noWebGl2) {
    static std::map<std::pair<Browser, bool>, std::unique_ptr<PageDriver>> drivers;
    std::unique_ptr<PageDriver>& driver = drivers[{browser, noWebGl2}];
    if (!driver || !driver->Running())
        driver = std::make_unique<PageDriver>(browser, noWebGl2);
    return *driver;
}

// Runs the page with `place` at the shader file's path (and `content` in it, as
// desktop GLSL, which the page rewrites for WebGL2 as it does the shipped file),
// for `frames` frames, reading back `fullFrames` whole.
PageRun RunPage(Browser browser, Place place, const std::string& content, int frames,
                const std::vector<int>& fullFrames = {}, const PageText& text = {}) {
    const TempDir folder;
    std::ostringstream test;
    test << "{\"place\": \""
         << (text.inLink              ? "Page"
             : place == Place::File   ? "File"
             : place == Place::Folder ? "Folder"
                                      : "Nothing")
         << "\", \"closeAfter\": " << frames << ", \"fullFrames\": [";
    for (size_t i = 0; i < fullFrames.size(); ++i)
        test << (i ? ", " : "") << fullFrames[i];
    test << "]";
    if (place == Place::File)
        test << ", \"contentFile\": \"" << folder.Write("case.shader", content) << "\"";
    if (text.editedTo)
        test << ", \"editFile\": \"" << folder.Write("edit.shader", *text.editedTo) << "\"";
    test << ", \"fromDisk\": " << (text.fromDisk ? "true" : "false")
         << ", \"noWebGl2\": " << (text.noWebGl2 ? "true" : "false")
         << ", \"loseContextAfter\": " << text.loseContextAfter;
    // A plain text: no quote or backslash to escape.
    if (!text.until.empty())
        test << ", \"until\": \"" << text.until << "\"";
    test << "}";
    PageRun page;
    page.driver = DriverFor(browser, text.noWebGl2).Run(folder.Write("case.json", test.str()), folder.Path());
    page.out = SplitLines(ReadFile(folder.Path() + "/out.txt"));
    page.err = SplitLines(ReadFile(folder.Path() + "/err.txt"));
    page.pageErrors = SplitLines(ReadFile(folder.Path() + "/page-errors.txt"));
    page.ended = ReadFile(folder.Path() + "/ended.txt") == "yes\n";
    for (const std::string& line : SplitLines(ReadFile(folder.Path() + "/centres.txt"))) {
        Rgb colour{};
        std::istringstream(line) >> colour.r >> colour.g >> colour.b;
        page.centres.push_back(colour);
    }
    page.frames = ReadFrames(folder.Path() + "/frames");
    page.editor = ReadFile(folder.Path() + "/editor.txt");
    page.hash = ReadFile(folder.Path() + "/hash.txt");
    page.shown = ReadFile(folder.Path() + "/shown.txt");
    page.rate = ReadFile(folder.Path() + "/rate.txt");
    if (!page.rate.empty() && page.rate.back() == '\n')
        page.rate.pop_back();
    return page;
}

void ExpectRanCleanly(const PageRun& page) {
    ASSERT_FALSE(page.driver.timedOut);
    EXPECT_EQ(page.driver.exitStatus, 0) << page.driver;
    EXPECT_EQ(page.pageErrors, std::vector<std::string>{}) << "the page threw";
    // A page's program has no exit status: the run ends once it has terminated GLFW.
    EXPECT_TRUE(page.ended) << "the program never reached glfwTerminate";
}

class ProgramInBrowser : public ::testing::TestWithParam<Browser> {};

TEST_P(ProgramInBrowser, WritesTheVersionLineDrawsTheRampAndTheQuadAndTearsDownWhenClosed) {
    REQUIRE_WEB_BUILD(GetParam());
    const int frames = FramesOfACycleAndItsTurns();
    const int top = TurningFrames()[2];
    const PageRun page = RunPage(GetParam(), Place::File, ShippedShader(), frames, {0, top});
    ExpectRanCleanly(page);
    ASSERT_EQ(page.out.size(), 1U) << "only the version line";
    EXPECT_EQ(page.out[0].rfind(kVersionPrefix + "OpenGL ES 3.0 (WebGL 2.0", 0), 0U) << page.out[0];
    EXPECT_EQ(ProgramErrorLines(page.err), std::vector<std::string>{});

    ASSERT_EQ(page.centres.size(), static_cast<size_t>(frames));
    EXPECT_TRUE(ShowsTheRamp(page.centres));
    // A figure to read, not to pass or fail: it is the browser's and the machine's.
    std::cout << NameOf(GetParam()) << " presented " << frames << " frames at " << page.rate
              << " frames a second\n";
    ASSERT_EQ(page.frames.size(), 2U);
    EXPECT_TRUE(ShowsTheQuadInViewport(page.frames[0], 0));
    EXPECT_TRUE(ShowsTheQuadInViewport(page.frames[1], top));
}

// The page's editor: a link carries a shader text, which the page shows and
// runs; an edit and Run runs the edited text, and the link then carries it.
TEST_P(ProgramInBrowser, RunsTheTextALinkCarriesAndThenTheEditorsTextOnRun) {
    REQUIRE_WEB_BUILD(GetParam());
    // Green at its brightest, red and blue as the scene sets them.
    const std::string greener = ShippedWith(kShippedColourLine, "color = vec4(u_Color.r, 1.0, u_Color.ba);");
    PageText inLink;
    inLink.inLink = true;
    const PageRun linked = RunPage(GetParam(), Place::File, greener, 3, {}, inLink);
    ExpectRanCleanly(linked);
    EXPECT_EQ(linked.editor, greener) << "the editor shows the link's text";
    ASSERT_EQ(linked.centres.size(), 3U);
    for (const Rgb& centre : linked.centres)
        EXPECT_EQ(centre.g, 255) << centre;
    EXPECT_EQ(ProgramErrorLines(linked.err), std::vector<std::string>{});

    // Then a mistyped name, and Run: the failure names the line as the editor has it.
    const std::string mistyped = ShippedWith(kShippedColourLine, "color = u_Colr;");
    const int line = ShippedLineOf(kShippedColourLine);
    PageText thenEdited = inLink;
    thenEdited.editedTo = mistyped;
    const PageRun edited = RunPage(GetParam(), Place::File, greener, 3, {}, thenEdited);
    ExpectRanCleanly(edited);
    EXPECT_EQ(edited.hash.rfind("#shader=", 0), 0U) << edited.hash;
    ASSERT_GE(edited.out.size(), 2U);
    EXPECT_EQ(edited.out[1], "Failed to compile fragment shader");
    const std::vector<int> named = FileLinesNamed(edited.err, Scene::kShaderPath);
    ASSERT_FALSE(named.empty()) << "standard error names no line of the shader file";
    for (const int at : named)
        EXPECT_EQ(at, line) << "standard error names the edited text's line " << line;
}

// Where the page cannot run, it says why on the page, before the program's own
// line where the program gets that far.
TEST_P(ProgramInBrowser, SaysOnThePageWhyItCannotRun) {
    REQUIRE_WEB_BUILD(GetParam());
    const std::string shipped = ShippedShader();

    PageText fromDisk;
    fromDisk.fromDisk = true;
    fromDisk.until = "This page was opened from a file";
    const PageRun disk = RunPage(GetParam(), Place::File, shipped, 3, {}, fromDisk);
    EXPECT_NE(disk.shown.find("This page was opened from a file"), std::string::npos) << disk.shown;
    EXPECT_NE(disk.shown.find("./scripts/web.sh serve"), std::string::npos) << disk.shown;
    EXPECT_EQ(disk.out, std::vector<std::string>{}) << "the program cannot have run";

    PageText noWebGl2;
    noWebGl2.noWebGl2 = true;
    noWebGl2.until = "Window could not be created!";
    const PageRun plain = RunPage(GetParam(), Place::File, shipped, 3, {}, noWebGl2);
    EXPECT_EQ(plain.out, std::vector<std::string>{"Window could not be created!"});
    const auto reason = plain.shown.find("This browser gives no WebGL2 context (");
    EXPECT_NE(reason, std::string::npos) << plain.shown;
    EXPECT_LT(reason, plain.shown.find("Window could not be created!")) << plain.shown;

    PageText lost;
    lost.loseContextAfter = 2;
    const PageRun taken = RunPage(GetParam(), Place::File, shipped, 5, {}, lost);
    ExpectRanCleanly(taken);
    EXPECT_NE(taken.shown.find("The browser took the WebGL context back"), std::string::npos) << taken.shown;
    EXPECT_NE(taken.shown.find("a shader that never ends"), std::string::npos) << taken.shown;
    bool reported = false;
    for (const std::string& line : taken.out) {
        const std::optional<Report> report = ParseReport(line);
        reported = reported || (report && report->code == 37442);
    }
    EXPECT_TRUE(reported) << "no report of CONTEXT_LOST_WEBGL (37442)";
}

// Two clones in different folders build the same bytes: nothing of the folder
// the page was built in is in any file it ships.
const char* const kPageFiles[] = {"index.html",   "index.js",   "editor.js",         "favicon.svg",
                                  "program.html", "program.js", "program-window.js", "program.wasm"};
// Loaded only when the visitor asks for a frame.
const char* const kFramePanelFile = "frame.js";

TEST(ThePage, HoldsNoPathOfTheMachineThatBuiltIt) {
    REQUIRE_SCRIPT_BUILD("QUILVANE_WEB_DIR", "web", "./scripts/web.sh");
    const std::filesystem::path page = WebDir() + "/page";
    std::set<std::string> read;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(page)) {
        if (!entry.is_regular_file())
            continue;
        const std::string name = entry.path().lexically_relative(page).generic_string();
        read.insert(name);
        const std::string bytes = ReadFile(entry.path().string());
        EXPECT_EQ(bytes.find(QUILVANE_SOURCE_DIR), std::string::npos) << name << " names the source folder";
        EXPECT_EQ(bytes.find(WebDir()), std::string::npos) << name << " names the build folder";
    }
    // Among them the page's own files, the recorder's and the C++ build's.
    std::vector<std::string> expected(std::begin(kPageFiles), std::end(kPageFiles));
    expected.insert(expected.end(), {kFramePanelFile, "program-frame.wasm", "program-frame-cxx.wasm",
                                     "cxx/compile-worker.js", "cxx/sysroot.pack", "cxx/frame.pack"});
    for (const std::string& name : expected)
        EXPECT_EQ(read.count(name), 1U) << name << " is not in the page's folder";
}

// What a visitor downloads, as a server sends it compressed: the whole page,
// editor included, and what comes before the first frame (the editor loads
// after it).
TEST(ThePage, WeighsLittleGzipped) {
    REQUIRE_SCRIPT_BUILD("QUILVANE_WEB_DIR", "web", "./scripts/web.sh");
    struct Bound {
        const char* what;
        std::vector<std::string> files;
        size_t most;
    };
    const std::vector<std::string> all(std::begin(kPageFiles), std::end(kPageFiles));
    const Bound bounds[] = {
        // 250 KB until the program took in the frame recorder (26 KB of its wasm).
        {"the whole page", all, size_t{280} * 1000},
        {"before the first frame",
         {"index.html", "index.js", "favicon.svg", "program.html", "program-window.js", "program.js",
          "program.wasm"},
         size_t{150} * 1000},
        {"the Frame panel, when asked for", {kFramePanelFile}, size_t{120} * 1000},
    };
    for (const Bound& bound : bounds) {
        SCOPED_TRACE(bound.what);
        size_t total = 0;
        std::string each;
        for (const std::string& name : bound.files) {
            RunOptions gzip;
            gzip.executable = "/bin/gzip";
            gzip.arguments = {"-9c", WebDir() + "/page/" + name};
            const RunResult run = RunProgram(gzip);
            ASSERT_EQ(run.exitStatus, 0) << run;
            total += run.out.size();
            each += " " + name + " " + std::to_string(run.out.size());
        }
        std::cout << bound.what << ", gzipped: " << total << " bytes (" << each << " )\n";
        EXPECT_LE(total, bound.most) << each;
    }
}

INSTANTIATE_TEST_SUITE_P(In, ProgramInBrowser, ::testing::ValuesIn(kBrowsers),
                         [](const auto& testInfo) { return NameOf(testInfo.param); });

// The bad-file table as a browser meets it: the cases a web page can have (no
// FIFOs, devices, links or permissions in its file system), run for 3 frames.
// Where WebGL answers otherwise than desktop GL, the case says so and why.
struct WebCase {
    const char* name;
    std::vector<std::string> setUp;
    std::vector<std::string> eachFrame;
    std::string why;
};

const std::string kDraw = "glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr)";

std::ostream& operator<<(std::ostream& out, const WebCase& testCase) {
    return out << testCase.name;
}

class ProgramInBrowserBadShaderFile : public ::testing::TestWithParam<std::tuple<Browser, WebCase>> {};

TEST_P(ProgramInBrowserBadShaderFile, ReportsWhatTheDesktopProgramReportsOrSaysWhyNot) {
    const auto& [browser, web] = GetParam();
    REQUIRE_WEB_BUILD(browser);
    const BadFile* file = nullptr;
    for (const BadFile& candidate : BadShaderFiles()) {
        if (std::string(candidate.name) == web.name)
            file = &candidate;
    }
    ASSERT_NE(file, nullptr) << web.name
                             << " is not in the bad-file table (tests/support/BadShaderFiles.cpp)";
    constexpr int kFrames = 3;
    const PageRun page = RunPage(browser, file->place, file->content, kFrames);
    ExpectRanCleanly(page);
    ExpectOutput(page.out, web.setUp, web.eachFrame, kFrames);
    // A stage that did not compile is attached as 0: GL_INVALID_VALUE, as on the
    // desktop, where WebGL itself would have thrown (web/gl-errors.js).
    for (const std::string& line : page.out) {
        const std::optional<Report> report = ParseReport(line);
        if (report && (report->callText == kAttachVs || report->callText == kAttachFs)) {
            EXPECT_EQ(report->code, 1281U) << line;
        }
    }
    if (!web.why.empty()) {
        std::cout << web.name << " differs from the desktop: " << web.why << "\n";
    }
    std::vector<std::string> problems;
    if (!file->problem.empty())
        problems.push_back(ShaderFileProblem(Scene::kShaderPath, "/", file->problem));
    EXPECT_EQ(ProgramErrorLines(page.err), problems);
}

// What WebGL answers otherwise than desktop GL (Mesa) for a program that did not
// link: a location look-up gives -1 without an error, and a uniform set at -1 is
// ignored, so neither is reported; a draw with no valid program raises
// GL_INVALID_OPERATION, which Mesa's core profile lets pass.
// Firefox raises GL_INVALID_OPERATION for that set too, as there is no current
// program; Chromium lets a set at -1 pass whatever program is current.
const std::vector<std::string> kWebUnlinkedSetUpTail = {kUseProgram, kColourWarning};
const std::vector<std::string> kWebUnlinkedFrame = {kUseProgram, kDraw};
const char* const kWhyUnlinked =
    "WebGL: no error for the look-up and the set at location -1, one for the draw";
const std::vector<std::string> kFirefoxUnlinkedSetUpTail = {kUseProgram, kColourWarning, kSetColour};
const std::vector<std::string> kFirefoxUnlinkedFrame = {kUseProgram, kSetColour, kDraw};
const char* const kWhyUnlinkedInFirefox = "in Firefox an error for the set too (no current program)";

// The desktop case's events as the page must write them in `browser`.
WebCase InTheBrowser(Browser browser, const BadFile& file) {
    WebCase web{file.name, file.setUp, file.eachFrame, ""};
    // WebGL links no program from one stage, where Mesa links the good stage alone.
    if (file.setUp == std::vector<std::string>{kFailedVertex, kAttachVs} ||
        file.setUp == std::vector<std::string>{kFailedFragment, kAttachFs, kColourWarning}) {
        web.setUp = {file.setUp[0], file.setUp[1]};
        web.eachFrame = kUnlinkedFrame;
        web.why = "WebGL links no program from one stage";
    }
    if (web.eachFrame == kUnlinkedFrame) {
        const size_t kept =
            web.setUp.size() >= kUnlinkedSetUpTail.size() &&
                    std::equal(kUnlinkedSetUpTail.rbegin(), kUnlinkedSetUpTail.rend(), web.setUp.rbegin())
                ? web.setUp.size() - kUnlinkedSetUpTail.size()
                : web.setUp.size();
        web.setUp.resize(kept);
        const bool firefox = browser == Browser::Firefox;
        const std::vector<std::string>& tail = firefox ? kFirefoxUnlinkedSetUpTail : kWebUnlinkedSetUpTail;
        web.setUp.insert(web.setUp.end(), tail.begin(), tail.end());
        web.eachFrame = firefox ? kFirefoxUnlinkedFrame : kWebUnlinkedFrame;
        if (web.why.empty())
            web.why = kWhyUnlinked;
        if (firefox)
            web.why += std::string("; ") + kWhyUnlinkedInFirefox;
    }
    return web;
}

std::vector<std::tuple<Browser, WebCase>> WebCases() {
    std::vector<std::tuple<Browser, WebCase>> cases;
    for (const Browser browser : kBrowsers) {
        for (const BadFile& file : BadShaderFiles()) {
            // A page's file system has no FIFOs, devices, links or permissions, and its
            // window is not closed by a window manager.
            if (!IsPosixOnly(file) && file.close == Close::ByProbe)
                cases.emplace_back(browser, InTheBrowser(browser, file));
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramInBrowserBadShaderFile, ::testing::ValuesIn(WebCases()),
                         [](const auto& testInfo) {
                             return NameOf(std::get<0>(testInfo.param)) + std::get<1>(testInfo.param).name;
                         });

} // namespace
