// The real program against bad shader files: what it reports, in order, and that
// it runs on until it is asked to close.
#include "support/BadShaderFiles.h"
#include "support/Frames.h"
#include "support/ProbedProgram.h"
#include "support/ProgramOutput.h"

#include "Scene.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

constexpr int kFrames = 3;
// Reading a device (or a huge file) into memory would take far more than this,
// beyond what the same program takes with no shader file at all on the same driver.
constexpr long kMemoryMarginKiB = 64L << 10;

class ProgramBadShaderFile : public ::testing::TestWithParam<BadFile> {
protected:
    static void SetUpTestSuite() {
        const TempDir noShaderFile;
        RunOptions options = ProbedProgram(kFrames);
        options.workingDirectory = noShaderFile.Path();
        s_ReferenceResidentKiB = RunProgram(options).peakResidentKiB;
    }
    static long s_ReferenceResidentKiB;
};
long ProgramBadShaderFile::s_ReferenceResidentKiB = 0;

TEST_P(ProgramBadShaderFile, ReportsWhatWentWrongInOrderAndRunsUntilAskedToClose) {
    const TempDir folder;
    LayOut(GetParam(), folder.Path());

    RunOptions options = GetParam().close == Close::ByProbe ? ProbedProgram(kFrames) : ProgramOptions();
    if (GetParam().close == Close::ByWindowManagerRequest)
        options.whileRunning = CloseWindowOf;
    options.workingDirectory = folder.Path();
    options.timeout = std::chrono::seconds(240);
    options.honourFilePermissions = GetParam().place == Place::Unreadable;
    const std::string frames = folder.Path() + "/frames";
    if (GetParam().shows != Shows::Unchecked)
        options.environment["QUILVANE_PROBE_FRAMES"] = frames;
    const RunResult run = RunProgram(options);

    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitStatus, 0) << run;
    ExpectOutput(run.OutLines(), GetParam().setUp, GetParam().eachFrame,
                 GetParam().close == Close::ByProbe ? std::optional<int>(kFrames) : std::nullopt);
    // The reason goes to standard error, naming the file and the folder it was looked for in.
    std::vector<std::string> problems;
    if (!GetParam().problem.empty())
        problems.push_back(ShaderFileProblem(
            Scene::kShaderPath, std::filesystem::canonical(folder.Path()).string(), GetParam().problem));
    EXPECT_EQ(ProgramErrorLines(run.err), problems) << "standard error:\n" << run.err;
    // A failed compile names the file's own lines there, as a compiler would.
    EXPECT_EQ(FileLinesNamed(run.err, Scene::kShaderPath), GetParam().compileErrorsAt) << "standard error:\n"
                                                                                       << run.err;
    // Nothing is read past the size limit, and a device is not read at all.
    ASSERT_GT(s_ReferenceResidentKiB, 0);
    EXPECT_LT(run.peakResidentKiB, s_ReferenceResidentKiB + kMemoryMarginKiB)
        << "KiB at the peak; without a shader file the program takes " << s_ReferenceResidentKiB;
    if (GetParam().shows != Shows::Unchecked) {
        const Rgb expected = GetParam().shows == Shows::White ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
        const std::vector<Rgb> centres = Centres(ReadFrames(frames));
        ASSERT_EQ(centres.size(), static_cast<size_t>(kFrames));
        for (size_t frame = 0; frame < centres.size(); ++frame)
            EXPECT_TRUE(Near(centres[frame], expected))
                << "frame " << frame << " shows " << centres[frame] << " at the quad's centre, expected "
                << expected << " (tests/support/BadShaderFiles.cpp)";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramBadShaderFile, ::testing::ValuesIn(BadShaderFiles()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
