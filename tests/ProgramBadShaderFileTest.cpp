// The real program against bad shader files: what it reports, in order, and that
// it runs on until it is asked to close.
#include "support/ProbedProgram.h"
#include "support/ProgramOutput.h"
#include "support/ShaderTexts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>

namespace {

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

std::string ManyCommentLines(size_t bytes) {
    std::string lines;
    while (lines.size() < bytes)
        lines += "// a comment line that the compiler reads and throws away, many times over\n";
    return lines;
}

std::string WithCrlf(const std::string& text) {
    return std::regex_replace(text, std::regex("\n"), "\r\n");
}

enum class Close { ByProbe, ByWindowManagerRequest };

struct BadFile {
    const char* name;
    // nullopt: no file at all; "/": a folder in the file's place.
    std::optional<std::string> content;
    std::vector<std::string> setUp;
    std::vector<std::string> eachFrame;
    Close close = Close::ByProbe;
};

std::ostream& operator<<(std::ostream& out, const BadFile& testCase) {
    return out << testCase.name;
}

constexpr int kFrames = 3;

class ProgramBadShaderFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(ProgramBadShaderFile, ReportsWhatWentWrongInOrderAndRunsUntilAskedToClose) {
    const TempDir folder;
    const std::string relative = "res/shaders/Basic.shader";
    if (GetParam().content && *GetParam().content == "/")
        folder.Write(relative + "/inside", "");
    else if (GetParam().content)
        folder.Write(relative, *GetParam().content);

    RunOptions options = GetParam().close == Close::ByProbe ? ProbedProgram(kFrames) : ProgramOptions();
    if (GetParam().close == Close::ByWindowManagerRequest)
        options.whileRunning = CloseWindowOf;
    options.workingDirectory = folder.Path();
    options.timeout = std::chrono::seconds(240);
    const RunResult run = RunProgram(options);

    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    ExpectOutput(run.OutLines(), GetParam().setUp, GetParam().eachFrame,
                 GetParam().close == Close::ByProbe ? std::optional<int>(kFrames) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramBadShaderFile,
    ::testing::Values(
        BadFile{"Missing", std::nullopt, kNoStages, kUnlinkedFrame},
        // The same, closed the way a user closes the window, at whatever frame that lands.
        BadFile{"MissingClosedByTheUser", std::nullopt, kNoStages, kUnlinkedFrame,
                Close::ByWindowManagerRequest},
        BadFile{"FolderInItsPlace", "/", kNoStages, kUnlinkedFrame},
        BadFile{"Empty", "", kNoStages, kUnlinkedFrame},
        BadFile{"BinaryBytes", Binary(size_t{64} << 10), kNoStages, kUnlinkedFrame},
        BadFile{"MegabytesOfComments",
                std::string(kGoodVertex) + ManyCommentLines(3 << 20) + kGoodFragment +
                    ManyCommentLines(1 << 20),
                {},
                {}},
        BadFile{"NoDirectives", "#version 330 core\nvoid main() {}\n", kNoStages, kUnlinkedFrame},
        // Mesa links a program from one good stage: the fragment stage alone has the colour.
        BadFile{
            "VertexSyntaxError", std::string(kBrokenVertex) + kGoodFragment, {kFailedVertex, kAttachVs}, {}},
        // The vertex stage alone links too, and that program has no colour uniform.
        BadFile{"FragmentSyntaxError",
                std::string(kGoodVertex) + kBrokenFragment,
                {kFailedFragment, kAttachFs, kColourWarning},
                {}},
        // Both stages compile but do not fit together: the link fails without a word.
        BadFile{"StagesThatDoNotLink", std::string(kVertexWithVec3Out) + kFragmentWithVec4In,
                kUnlinkedSetUpTail, kUnlinkedFrame},
        BadFile{"NoColourUniform", std::string(kGoodVertex) + kFragmentWithoutColour, {kColourWarning}, {}},
        BadFile{"CrlfLineEnds", WithCrlf(std::string(kGoodVertex) + kGoodFragment), {}, {}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
