// The real program against bad shader files: what it reports, in order, and that
// it runs on until it is asked to close.
#include "support/BadShaderFiles.h"
#include "support/ProbedProgram.h"
#include "support/ProgramOutput.h"

#include <gtest/gtest.h>

namespace {

constexpr int kFrames = 3;

class ProgramBadShaderFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(ProgramBadShaderFile, ReportsWhatWentWrongInOrderAndRunsUntilAskedToClose) {
    const TempDir folder;
    LayOut(GetParam(), folder.Path());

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

INSTANTIATE_TEST_SUITE_P(Cases, ProgramBadShaderFile, ::testing::ValuesIn(BadShaderFiles()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
