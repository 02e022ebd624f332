// The real program under valgrind's memcheck, with and without its shader file.
#include "support/ProbedProgram.h"
#include "support/ProgramOutput.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

namespace {

struct MemcheckCase {
    const char* name;
    bool shaderPresent;
};

std::ostream& operator<<(std::ostream& out, const MemcheckCase& testCase) {
    return out << testCase.name;
}

class ProgramUnderMemcheck : public ::testing::TestWithParam<MemcheckCase> {};

TEST_P(ProgramUnderMemcheck, MakesNoMemoryErrorAndLeaksNothingOfItsOwn) {
    REQUIRE_TOOL(kValgrind);
    const TempDir empty;
    RunOptions program = ProbedProgram(5);
    program.workingDirectory = GetParam().shaderPresent ? kProgramDirectory : empty.Path();
    program.environment["LP_NUM_THREADS"] = "0";
    program.timeout = std::chrono::seconds(600);
    const std::string suppressions =
        std::string("--suppressions=") + QUILVANE_SOURCE_DIR + "/tests/memcheck.supp";
    // --keep-debuginfo: Mesa unloads its driver at exit; without it the leak
    // report could not tell the driver's frames from anyone else's.
    const RunResult run =
        RunProgram(UnderTool(program, kValgrind.path,
                             {"--keep-debuginfo=yes", "--leak-check=full", "--errors-for-leak-kinds=definite",
                              "--error-exitcode=99", "--num-callers=40", suppressions}));

    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.err.find("ERROR SUMMARY: 0 errors"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find(kFailedVertex) != std::string::npos, !GetParam().shaderPresent) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramUnderMemcheck,
                         ::testing::Values(MemcheckCase{"GoodShader", true},
                                           MemcheckCase{"MissingShader", false}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
