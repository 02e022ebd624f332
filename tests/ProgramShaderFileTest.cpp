// What the real program does with the shader file it is given.
#include "support/Paths.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace {

// Index of the first line at or after `from` that matches, or lines.size().
size_t Find(const std::vector<std::string>& lines, const std::regex& pattern, size_t from = 0) {
    // A start at lines.size() is allowed and finds nothing, so once one search in a chain fails,
    // those that start from its result fail too.
    for (size_t i = from; i < lines.size(); ++i) {
        // regex_match wants the whole line, so a pattern must account for all of its text.
        if (std::regex_match(lines[i], pattern))
            return i;
    }
    return lines.size();
}

TEST(ProgramShaderFile, AMissingFileGivesBothCompileFailuresThenBothAttachReportsAndTheProgramRunsOn) {
    const TempDir emptyFolder;
    RunOptions options = ProgramOptions();
    options.workingDirectory = emptyFolder.Path();
    options.whileRunning = CloseWindowOf;
    const RunResult run = RunProgram(options);

    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const auto lines = run.OutLines();
    const size_t vertex = Find(lines, std::regex("Failed to compile vertex shader"));
    // Each search starts where the last one hit, which is how the order of the messages is tested.
    const size_t fragment = Find(lines, std::regex("Failed to compile fragment shader"), vertex);
    const size_t attachVs = Find(
        lines,
        std::regex(R"(\[OpenGL Error\] \(1281\): glAttachShader\(program, vs\) .*/src/Shader\.cpp:[0-9]+)"),
        fragment);
    const size_t attachFs = Find(
        lines,
        std::regex(R"(\[OpenGL Error\] \(1281\): glAttachShader\(program, fs\) .*/src/Shader\.cpp:[0-9]+)"),
        attachVs);
    EXPECT_EQ(vertex, 1U) << run.out;
    EXPECT_LT(fragment, lines.size()) << run.out;
    EXPECT_LT(attachVs, lines.size()) << run.out;
    // The two attach reports must be neighbours. This also fails when neither is found, as both
    // indexes are then lines.size().
    EXPECT_EQ(attachFs, attachVs + 1) << run.out;
}

} // namespace
