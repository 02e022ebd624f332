// A failed compile as an editor reads it: the driver's log counts lines from the
// start of each stage's text, and the program names the file's own lines instead.
#include "Shader.h"

#include "support/Files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ShaderFileLines, EachStageLineKnowsItsLineInTheFile) {
    const TempDir folder;
    // Lines before the first directive belong to no stage; a stage entered again goes on.
    const std::string path = folder.Write("Case.shader", "// no stage\n#shader vertex\nv1\nv2\r\n"
                                                         "#shader fragment\nf1\n\n#shader vertex\nv3");
    const ShaderSources sources = SplitShaderFile(path);
    EXPECT_EQ(sources.filepath, path);
    EXPECT_EQ(sources.vertexFileLines, (std::vector<int>{3, 4, 9}));
    EXPECT_EQ(sources.fragmentFileLines, (std::vector<int>{6, 7}));
}

struct LogCase {
    const char* name;
    std::string log;
    std::vector<std::string> inFile;
};

std::ostream& operator<<(std::ostream& out, const LogCase& testCase) {
    return out << testCase.name;
}

class CompileLog : public ::testing::TestWithParam<LogCase> {};

// The stage's lines 1 to 4 are the file's lines 11, 12, 20 and 21 (the stage
// was entered twice).
TEST_P(CompileLog, NamesTheFilesOwnLines) {
    EXPECT_EQ(CompileLogInFile(GetParam().log, "fragment", "res/shaders/Basic.shader", {11, 12, 20, 21}),
              GetParam().inFile);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompileLog,
    ::testing::Values(
        LogCase{"Mesa",
                "0:3(13): error: `u_Colr' undeclared\n",
                {"res/shaders/Basic.shader:20:13: error: `u_Colr' undeclared"}},
        LogCase{
            "MesaSeveralLines",
            "0:1(10): warning: extension `GL_foo' unsupported\n0:4(1): error: syntax error, unexpected '}'\n",
            {"res/shaders/Basic.shader:11:10: warning: extension `GL_foo' unsupported",
             "res/shaders/Basic.shader:21:1: error: syntax error, unexpected '}'"}},
        LogCase{"Nvidia",
                "0(3) : error C1008: undefined variable \"u_Colr\"\n",
                {"res/shaders/Basic.shader:20: error C1008: undefined variable \"u_Colr\""}},
        LogCase{"AmdAndAngle",
                "ERROR: 0:3: 'u_Colr' : undeclared identifier\nERROR: 1 compilation errors.\n",
                {"res/shaders/Basic.shader:20: error: 'u_Colr' : undeclared identifier"}},
        LogCase{"AngleWarning",
                "WARNING: 0:2: 'x' : unused\n",
                {"res/shaders/Basic.shader:12: warning: 'x' : unused"}},
        // Without a form it knows, it names where the stage begins.
        LogCase{
            "UnknownForm",
            "Compile failed.\n",
            {"res/shaders/Basic.shader:11: error: the fragment stage that begins here did not compile (the "
             "driver's log is on standard output)"}},
        LogCase{
            "NoLog",
            "",
            {"res/shaders/Basic.shader:11: error: the fragment stage that begins here did not compile (the "
             "driver's log is on standard output)"}},
        // A line the stage does not have is left to the log itself.
        LogCase{"LinePastTheStage",
                "0:9(1): error: nothing here\n0:4(2): error: here\n",
                {"res/shaders/Basic.shader:21:2: error: here"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(CompileLog, OfAnEmptyStageSaysNothingMore) {
    // A missing or empty file has said why already, or its log says the stage is empty.
    EXPECT_EQ(CompileLogInFile("0:1(1): error: no main\n", "vertex", "res/shaders/Basic.shader", {}),
              std::vector<std::string>{});
}

} // namespace
