// The real program against bad shader files, long runs, memcheck and debuggers.
#include "support/Paths.h"
#include "support/ProgramRun.h"
#include "support/ShaderTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

namespace {

// Only the start of this line is compared, since the rest names the driver's version. The three
// texts below it are compared as whole lines.
const std::string kVersionPrefix = "OpenGL version: ";
const std::string kFailedVertex = "Failed to compile vertex shader";
const std::string kFailedFragment = "Failed to compile fragment shader";
const std::string kUniformWarning = "Warning: uniform 'u_Color' does not exist!";

// Every call text the program reports under.
const std::set<std::string> kCallTexts = {
    "glClear(GL_COLOR_BUFFER_BIT)",
    "glfwSwapBuffers(window)",
    "glfwPollEvents()",
    "glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr)",
    "glGenBuffers(1, &m_RendererID)",
    "glBindBuffer(GL_ARRAY_BUFFER, m_RendererID)",
    "glBufferData(GL_ARRAY_BUFFER, size, data, GL_STATIC_DRAW)",
    "glBindBuffer(GL_ARRAY_BUFFER, 0)",
    "glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_RendererID)",
    "glBufferData(GL_ELEMENT_ARRAY_BUFFER, count * sizeof(unsigned int), data, GL_STATIC_DRAW)",
    "glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0)",
    "glDeleteBuffers(1, &m_RendererID)",
    "glGenVertexArrays(1, &m_RendererID)",
    "glDeleteVertexArrays(1, &m_RendererID)",
    "glEnableVertexAttribArray(i)",
    "glVertexAttribPointer(i, element.count, element.type, element.normalized, layout.GetStride(), (const "
    "void*)offset)",
    "glBindVertexArray(m_RendererID)",
    "glBindVertexArray(0)",
    "glDeleteProgram(m_RendererID)",
    "glUseProgram(m_RendererID)",
    "glUseProgram(0)",
    "glUniform4f(GetUniformLocation(name), v0, v1, v2, v3)",
    "unsigned int location = glGetUniformLocation(m_RendererID, name.c_str())",
    "glAttachShader(program, vs)",
    "glAttachShader(program, fs)",
    "glLinkProgram(program)",
    "glValidateProgram(program)",
    "glDeleteShader(vs)",
    "glDeleteShader(fs)",
};

const std::regex kReport(R"(\[OpenGL Error\] \(([0-9]+)\): (.*) (/.*/src/[A-Za-z]+\.cpp):([0-9]+))");

// Both the shape and the call text must fit: a well-formed report of a call missing from
// kCallTexts is refused, so a new checked call in the program needs an entry there.
bool IsReport(const std::string& line) {
    std::smatch match;
    return std::regex_match(line, match, kReport) && kCallTexts.count(match[2].str()) == 1;
}

// Looks at the start of the line only, so it is looser than IsReport: a malformed report still
// counts as the program's own line, which ends a driver log and is then judged instead of skipped.
bool IsProgramLine(const std::string& line) {
    return line.rfind("[OpenGL Error] (", 0) == 0 || line.rfind("Failed to compile ", 0) == 0 ||
           line.rfind("Warning: uniform '", 0) == 0 || line.rfind(kVersionPrefix, 0) == 0;
}

// The result must be one of kCallTexts, as "vs" gives "glAttachShader(program, vs)"; ExpectOutput
// compares by call text only for entries of that set, and anything else as a whole line.
std::string AttachReportOf(const char* stage) {
    return std::string("glAttachShader(program, ") + stage + ")";
}

// Checks a run's output: the version line first, then `expected` in order, and
// besides them only driver log lines (after a compile failure) and reports under
// the program's own call texts.
void ExpectOutput(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
    // A fatal failure here leaves only this function, which is enough to keep lines[0] from being
    // read in an empty output.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind(kVersionPrefix, 0), 0U) << lines[0];
    // Index of the expected entry still awaited. It moves only on a match, so entries found out of
    // order are not counted.
    size_t next = 0;
    bool inDriverLog = false;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Done before the line is judged: driver log text has no fixed form, so the next line of
        // the program's own is the only sign that the log is over.
        if (IsProgramLine(line))
            inDriverLog = false;
        bool matched = false;
        if (next < expected.size()) {
            // The "): " before and the space after the call text make it match as a whole, not as
            // part of a longer one.
            const std::string& want = expected[next];
            // An expected report is named by its call text alone.
            matched = line == want || (kCallTexts.count(want) && IsReport(line) &&
                                       line.find("): " + want + " ") != std::string::npos);
        }
        // A line is used up by the awaited entry, skipped as driver log, or must be a known
        // report. A second uniform warning, for example, is none of these and fails.
        if (matched) {
            ++next;
        } else if (!inDriverLog) {
            EXPECT_TRUE(IsReport(line)) << "unexpected line " << i << ": " << line;
        }
        // Set after the judgement, so the failure line itself had to be expected; only what
        // follows it is excused.
        if (line == kFailedVertex || line == kFailedFragment)
            inDriverLog = true;
    }
    // Catches an output that ends too early; the inner test keeps expected[next] in range when
    // nothing is missing.
    EXPECT_EQ(next, expected.size()) << "missing: " << (next < expected.size() ? expected[next] : "");
}

// The fixed seed gives the same bytes on every run, so a failure can be repeated. The state wraps
// at 32 bits, and its top byte is taken because the low bits of such a generator repeat after
// short periods. The first state is 87628868, which gives byte 5.
std::string Binary(size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
        if (byte == '#') // keep directives out, so the case stays what it says
            byte = '$';
    }
    return bytes;
}

// Adds whole lines until the size is reached, so the result may run over by less than one line and
// never ends inside a comment.
std::string ManyCommentLines(size_t bytes) {
    std::string lines;
    while (lines.size() < bytes)
        lines += "// a comment line that the compiler reads and throws away, many times over\n";
    return lines;
}

// Expects plain LF text: a line end that is CRLF already would gain a second CR.
std::string WithCrlf(const std::string& text) {
    return std::regex_replace(text, std::regex("\n"), "\r\n");
}

struct BadFile {
    const char* name;
    // nullopt: no file at all; "/": a folder in the file's place.
    std::optional<std::string> content;
    // What must follow the version line, in order; a GL error report is given by its call text
    // alone.
    std::vector<std::string> expected;
};

// GoogleTest prints the parameter through this; without it a failure would show the object's raw
// bytes.
std::ostream& operator<<(std::ostream& out, const BadFile& testCase) {
    return out << testCase.name;
}

// With no stage compiled the program does not link, so the colour's lookup fails too.
const std::vector<std::string> kNoStages = {kFailedVertex, kFailedFragment, AttachReportOf("vs"),
                                            AttachReportOf("fs"), kUniformWarning};

class ProgramBadShaderFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(ProgramBadShaderFile, ReportsWhatWentWrongAndRunsUntilAskedToClose) {
    const TempDir folder;
    const std::string relative = "res/shaders/Basic.shader";
    // Writing a file one level below the shader's path turns that path into a folder. With no
    // content nothing is written, and the folder stays empty.
    if (GetParam().content && *GetParam().content == "/")
        folder.Write(relative + "/inside", "");
    else if (GetParam().content)
        folder.Write(relative, *GetParam().content);

    RunOptions options = ProbedProgram(10);
    // The program looks for its shader file relative to the working directory, so this puts the
    // case's file in its way.
    options.workingDirectory = folder.Path();
    options.timeout = std::chrono::seconds(240);
    const RunResult run = RunProgram(options);

    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, 0);
    // A shader that fails to compile is reported but does not end the program, so zero is expected
    // for every case.
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    ExpectOutput(run.OutLines(), GetParam().expected);
}

// An empty list still forbids compile failures and uniform warnings, since ExpectOutput accepts
// neither unasked. The names become part of the test names, so they must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramBadShaderFile,
    ::testing::Values(
        BadFile{"Missing", std::nullopt, kNoStages}, BadFile{"FolderInItsPlace", "/", kNoStages},
        BadFile{"Empty", "", kNoStages}, BadFile{"BinaryBytes", Binary(64 * 1024), kNoStages},
        BadFile{"MegabytesOfComments",
                std::string(kGoodVertex) + ManyCommentLines(3 << 20) + kGoodFragment +
                    ManyCommentLines(1 << 20),
                {}},
        BadFile{"NoDirectives", "#version 330 core\nvoid main() {}\n", kNoStages},
        BadFile{"VertexSyntaxError",
                std::string(kBrokenVertex) + kGoodFragment,
                {kFailedVertex, AttachReportOf("vs")}},
        BadFile{"FragmentSyntaxError",
                std::string(kGoodVertex) + kBrokenFragment,
                // Mesa links the vertex stage alone, and that program has no colour uniform.
                {kFailedFragment, AttachReportOf("fs"), kUniformWarning}},
        BadFile{"NoColourUniform", std::string(kGoodVertex) + kFragmentWithoutColour, {kUniformWarning}},
        BadFile{"CrlfLineEnds", WithCrlf(std::string(kGoodVertex) + kGoodFragment), {}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

std::map<long, long> ResidentByFrame(const std::string& log) {
    std::map<long, long> resident;
    for (const std::string& line : SplitLines(log)) {
        long frame = 0, kib = 0;
        // Both numbers must be read for a line to count, so other events in the log are passed
        // over. A frame logged twice keeps its last figure.
        if (std::sscanf(line.c_str(), "rss frame=%ld kib=%ld", &frame, &kib) == 2)
            resident[frame] = kib;
    }
    return resident;
}

TEST(ProgramLongRun, DrawsTwentyThousandFramesWithoutErrorsOrMemoryGrowth) {
    const TempDir folder;
    const std::string log = folder.Path() + "/events";
    // One frame more than the last one measured, so that frame 20000 is reached before the close.
    RunOptions options = ProbedProgram(20001);
    // Makes Mesa's software rasteriser draw in the calling thread, without worker threads of its
    // own.
    options.environment["LP_NUM_THREADS"] = "0";
    options.environment["QUILVANE_PROBE_RSS_FRAMES"] = "2000,20000";
    options.environment["QUILVANE_PROBE_LOG"] = log;
    options.timeout = std::chrono::seconds(600);
    const RunResult run = RunProgram(options);

    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.OutLines().size(), 1U) << "no GL error report: " << run.out.substr(0, 2000);
    const auto resident = ResidentByFrame(ReadFile(log));
    // Both samples must be there before at() is used below, which throws for a missing frame.
    ASSERT_EQ(resident.size(), 2U) << ReadFile(log);
    std::cout << "resident memory: frame 2000 " << resident.at(2000) << " KiB, frame 20000 "
              << resident.at(20000) << " KiB\n";
    // The allowance is 1 MiB over 18,000 frames, about 58 bytes a frame: a steady leak of 64 bytes
    // a frame would add 1125 KiB and fail.
    EXPECT_LE(resident.at(20000), resident.at(2000) + 1024);
}

struct MemcheckCase {
    const char* name;
    // Chooses the working directory, and with it whether a compile failure must appear in the
    // output.
    bool shaderPresent;
};

std::ostream& operator<<(std::ostream& out, const MemcheckCase& testCase) {
    return out << testCase.name;
}

class ProgramUnderMemcheck : public ::testing::TestWithParam<MemcheckCase> {};

TEST_P(ProgramUnderMemcheck, MakesNoMemoryErrorAndLeaksNothingOfItsOwn) {
    const TempDir empty;
    RunOptions options;
    options.executable = "/usr/bin/valgrind";
    // --keep-debuginfo: Mesa unloads its driver at exit; without it the leak
    // report could not tell the driver's frames from anyone else's.
    options.arguments = {"--keep-debuginfo=yes",
                         "--leak-check=full",
                         "--errors-for-leak-kinds=definite",
                         "--error-exitcode=99",
                         "--num-callers=40",
                         "--suppressions=" QUILVANE_SOURCE_DIR "/tests/memcheck.supp",
                         kProgram};
    options.workingDirectory = GetParam().shaderPresent ? kProgramDirectory : empty.Path();
    // The executable here is valgrind, so the probe's settings are made by hand; the program
    // inherits them.
    options.environment["LD_PRELOAD"] = kProbeLibrary;
    options.environment["LP_NUM_THREADS"] = "0";
    options.environment["QUILVANE_PROBE_CLOSE_AFTER"] = "5";
    options.timeout = std::chrono::seconds(600);
    const RunResult run = RunProgram(options);

    ASSERT_FALSE(run.timedOut);
    // Valgrind passes on the program's own status unless it counted errors, when it returns the 99
    // asked for above.
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.err.find("ERROR SUMMARY: 0 errors"), std::string::npos) << run.err;
    // Holds in both directions: the failure must appear without the shader file and must not
    // appear with it, which shows that the run took the path its case names.
    EXPECT_EQ(run.out.find(kFailedVertex) != std::string::npos, !GetParam().shaderPresent) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramUnderMemcheck,
                         ::testing::Values(MemcheckCase{"GoodShader", true},
                                           MemcheckCase{"MissingShader", false}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ProgramUnderDebugger, StopsWithSigtrapAtTheCallSiteTheReportNames) {
    const TempDir empty;
    RunOptions options;
    options.executable = "/usr/bin/gdb";
    // The program runs until its first signal, then the backtrace is printed and batch mode ends
    // the session, so no close request is needed. -nx keeps the user's gdb start-up files out.
    options.arguments = {"-batch", "-nx", "-ex", "run", "-ex", "bt", "--args", kProgram};
    options.workingDirectory = empty.Path();
    // Unset, so gdb does not ask a server for debug information.
    options.environment["DEBUGINFOD_URLS"] = std::nullopt;
    options.timeout = std::chrono::seconds(240);
    const RunResult run = RunProgram(options);

    ASSERT_FALSE(run.timedOut);
    EXPECT_NE(run.out.find("received signal SIGTRAP"), std::string::npos) << run.out << run.err;
    std::smatch report;
    // The search stops at the first report, which belongs to the check that raised the signal.
    ASSERT_TRUE(std::regex_search(run.out, report, kReport)) << run.out;
    EXPECT_EQ(report[2].str(), AttachReportOf("vs")) << "the first failed check";
    const std::string site = " at " + report[3].str() + ":" + report[4].str();
    EXPECT_NE(run.out.find(site), std::string::npos) << "backtrace lacks" << site << "\n" << run.out;
}

TEST(ProgramUnderStrace, GoesOnToTheEndWhenTheTracerIsNoDebugger) {
    const TempDir empty;
    const std::string trace = empty.Path() + "/trace";
    RunOptions options;
    options.executable = "/usr/bin/strace";
    // With no system call traced, the trace still records signals. It goes to a file, which leaves
    // the output to the program alone, and -E sets the probe's variables for the program and not
    // for strace itself.
    options.arguments = {"-f",    "-qq",
                         "-e",    "trace=none",
                         "-o",    trace,
                         "-E",    std::string("LD_PRELOAD=") + kProbeLibrary,
                         "-E",    "QUILVANE_PROBE_CLOSE_AFTER=3",
                         kProgram};
    options.workingDirectory = empty.Path();
    options.timeout = std::chrono::seconds(240);
    const RunResult run = RunProgram(options);

    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // The empty folder holds no shader file, so the output must be that of the Missing case
    // although each SIGTRAP was passed on by the tracer.
    ExpectOutput(run.OutLines(), kNoStages);
    EXPECT_NE(ReadFile(trace).find("SIGTRAP"), std::string::npos) << "each failed check raised SIGTRAP";
}

} // namespace
