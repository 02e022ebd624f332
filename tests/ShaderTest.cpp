/*
 * Runs Shader against a real GL context and checks both the GL state it leaves and the text it
 * writes. The ShaderProgram fixture gives each test a folder for shader files, a capture of the
 * output and a counter on uniform lookups, and puts the GL state back afterwards. Tests of good
 * shaders read back uniforms and pixels; tests of broken ones compare reports, whose line numbers
 * are looked up in src/Shader.cpp while the test runs. Two GLEW function pointers are swapped for
 * wrappers here, and each must be restored before another test uses it.
 */
#include "GlCallCheck.h"
#include "IndexBuffer.h"
#include "Shader.h"
#include "VertexArray.h"
#include "VertexBuffer.h"

#include "Scene.h"

#include "support/StreamCapture.h"
#include "support/GlQueries.h"
#include "support/ProgramOutput.h"
#include "support/Files.h"
#include "support/ShaderTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

namespace {

const std::string kShippedShader = QUILVANE_SOURCE_DIR "/" + std::string(Scene::kShaderPath);

// The line of src/Shader.cpp that holds `statement`, as a report must name it.
int SourceLine(const std::string& statement) {
    // Lines count from 1, as __LINE__ does, and the first match wins. A file that does not open or
    // a statement that is not found gives -1, which makes the comparison of the report fail
    // instead of passing unnoticed.
    std::ifstream source(QUILVANE_SOURCE_DIR "/src/Shader.cpp");
    std::string line;
    for (int number = 1; std::getline(source, line); ++number) {
        if (line.find(statement) != std::string::npos)
            return number;
    }
    return -1;
}

// The report of a failed check on `callText` in src/Shader.cpp.
std::string ShaderReport(GLenum code, const std::string& callText) {
    // The search needs the whole GL_CHECKED call on one source line, spelled exactly as
    // `callText`; a call broken over two lines would not be found.
    return ReportLine(
        {code, callText, QUILVANE_SOURCE_DIR "/src/Shader.cpp", SourceLine("GL_CHECKED(" + callText + ")")});
}

// GL answers with GL_INVALID_VALUE when it is asked to attach a name that it never generated.
std::string AttachReport(const std::string& callText) {
    return ShaderReport(GL_INVALID_VALUE, callText);
}

GLuint CurrentProgram() {
    return static_cast<GLuint>(GetInteger(GL_CURRENT_PROGRAM));
}

// Counts glGetUniformLocation calls by wrapping GLEW's pointer around the real entry point.
int g_LocationLookups = 0;
PFNGLGETUNIFORMLOCATIONPROC g_RealGetUniformLocation = nullptr;
// GLEW defines glGetUniformLocation as a macro over this pointer, so replacing the pointer also
// reaches the calls made in Shader.cpp. GLAPIENTRY keeps the calling convention the pointer type
// demands.
GLint GLAPIENTRY CountedGetUniformLocation(GLuint program, const GLchar* name) {
    ++g_LocationLookups;
    return g_RealGetUniformLocation(program, name);
}

class ShaderProgram : public ::testing::Test {
protected:
    // GLEW must have loaded its pointers before this runs, or the saved real entry point would be
    // null.
    void SetUp() override {
        g_LocationLookups = 0;
        g_RealGetUniformLocation = __glewGetUniformLocation;
        __glewGetUniformLocation = CountedGetUniformLocation;
    }
    // Runs after a failed ASSERT too. A program that is still current would outlive its deletion,
    // and an error left in GL's queue would be blamed on the next test.
    void TearDown() override {
        __glewGetUniformLocation = g_RealGetUniformLocation;
        glUseProgram(0);
        ClearGlErrors();
    }
    std::string ShaderFile(const std::string& text) const { return m_Folder.Write("Test.shader", text); }
    // A program built from `text` and deleted again: what it wrote is then all there.
    void BuildAndDelete(const std::string& text) const { const Shader shader(ShaderFile(text)); }
    // MSVC's __FILE__ keeps the build's backslashes; the expected reports use slashes.
    std::string Output() const { return WithForwardSlashes(m_Output.Text()); }

    TempDir m_Folder;
    // Made before SetUp and destroyed after TearDown, so it spans the whole test. Reading the text
    // does not empty it: later reads hold the earlier output as well.
    StreamCapture m_Output;
};

TEST_F(ShaderProgram, TheShippedShaderLinksAndItsColourUniformTakesTheValue) {
    Shader shader(kShippedShader);
    shader.Bind();
    const GLuint program = CurrentProgram();
    ASSERT_NE(program, 0U);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);

    shader.SetUniformVec4("u_Color", 0.25f, 0.5f, 0.75f, 1.0f);
    GLfloat value[4] = {};
    // Reads the value back from the program object itself, so the check does not rest on what the
    // wrapper remembers. All four numbers are exact in binary, which allows comparing without a
    // tolerance.
    glGetUniformfv(program, static_cast<GLint>(shader.GetUniformLocation("u_Color")), value);
    EXPECT_EQ(std::vector<float>(value, value + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));

    shader.Unbind();
    EXPECT_EQ(CurrentProgram(), 0U);
    EXPECT_EQ(Output(), "");
}

TEST_F(ShaderProgram, TheWrappersDrawTheQuadInTheColourGiven) {
    OffscreenTarget target(64, 64);
    ASSERT_TRUE(target.Complete());
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    {
        // A quad of its own and the tests' shader pair, not the scene's: the wrappers
        // are tried here, and a scene with more attributes would need another layout.
        const float corners[] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f};
        const unsigned int indices[] = {0, 1, 2, 2, 3, 0};
        VertexArray va;
        VertexBuffer vb(corners, sizeof corners);
        VertexLayout layout;
        layout.AppendFloat(2);
        va.AttachBuffer(vb, layout);
        // Must come after AttachBuffer, which leaves the vertex array bound: the index buffer
        // binding is part of the vertex array's state and is recorded there.
        IndexBuffer ib(indices, 6);
        Shader shader(ShaderFile(std::string(kGoodVertex) + kGoodFragment));
        // The vertex array goes first. Unbinding the index buffer while it was still bound would
        // take the indices out of it, and the draw below binds nothing but the vertex array and
        // the shader.
        va.Unbind();
        vb.Unbind();
        ib.Unbind();

        shader.Bind();
        shader.SetUniformVec4("u_Color", 1.0f, 0.5f, 0.0f, 1.0f);
        va.Bind();
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
        va.Unbind();
        shader.Unbind();
    }
    // Corners at -0.5 and 0.5 on a 64 pixel target cover pixels 16 to 47 each way, with y counted
    // upwards, so (17, 46) lies just inside. Green 0.5 is 127.5 of 255 and is expected as 128.
    EXPECT_EQ(target.Pixel(32, 32), (std::vector<unsigned char>{255, 128, 0, 255}));
    EXPECT_EQ(target.Pixel(17, 46), (std::vector<unsigned char>{255, 128, 0, 255}))
        << "inside the top-left corner";
    EXPECT_EQ(target.Pixel(2, 2), (std::vector<unsigned char>{0, 0, 0, 0}));
    EXPECT_EQ(target.Pixel(61, 61), (std::vector<unsigned char>{0, 0, 0, 0}));
    EXPECT_EQ(Output(), "");
}

TEST_F(ShaderProgram, AsksGlForAUniformLocationOncePerName) {
    Shader shader(kShippedShader);
    shader.Bind();
    shader.SetUniformVec4("u_Color", 1, 0, 0, 1);
    shader.SetUniformVec4("u_Color", 0, 1, 0, 1);
    // The count runs on through the test: two sets of one name leave it at 1, two sets of a second
    // name at 2. A lookup made by the constructor would show here too.
    EXPECT_EQ(g_LocationLookups, 1);
    shader.SetUniformVec4("u_Other", 0, 0, 1, 1);
    shader.SetUniformVec4("u_Other", 0, 0, 1, 1);
    EXPECT_EQ(g_LocationLookups, 2);
}

TEST_F(ShaderProgram, WarnsAboutAMissingUniformOncePerObjectAndName) {
    const std::string file = ShaderFile(std::string(kGoodVertex) + kGoodFragment);
    const std::string warning = UniformWarning("u_Missing") + "\n";
    {
        Shader shader(file);
        shader.Bind();
        shader.SetUniformVec4("u_Missing", 1, 1, 1, 1);
        shader.SetUniformVec4("u_Missing", 1, 1, 1, 1);
        // Location -1 comes back as the largest unsigned int, since the method's return type is
        // unsigned.
        EXPECT_EQ(shader.GetUniformLocation("u_Missing"), static_cast<unsigned int>(-1));
        EXPECT_EQ(Output(), warning) << "setting at location -1 is no GL error, and the warning comes once";
    }
    Shader another(file);
    another.Bind();
    another.SetUniformVec4("u_Missing", 1, 1, 1, 1);
    // What has been warned about is remembered per object, so a second Shader from the same file
    // warns again.
    EXPECT_EQ(Output(), warning + warning);
}

struct BrokenStageCase {
    const char* name;
    std::string file;
    std::string failedLine;
    std::string attachCall;
};

std::ostream& operator<<(std::ostream& out, const BrokenStageCase& testCase) {
    return out << testCase.name;
}

// Takes the parameter interface alone, because ShaderProgram already derives from ::testing::Test
// and TestWithParam would bring in a second copy of that base.
class ShaderProgramBrokenStage : public ShaderProgram,
                                 public ::testing::WithParamInterface<BrokenStageCase> {};

TEST_P(ShaderProgramBrokenStage, WritesTheStageAndTheDriversLogThenTheAttachReport) {
    BuildAndDelete(GetParam().file);
    const std::string text = Output();
    const auto lines = SplitLines(text);
    // At least three lines: the failure line, one or more lines of log and the attach report.
    ASSERT_GE(lines.size(), 3U) << text;
    EXPECT_EQ(lines[0], GetParam().failedLine);
    EXPECT_NE(lines[1], "") << "the driver's log follows the failure line";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), AttachReport(GetParam().attachCall)), 1) << text;
    // After it, only the unlinked program's own reports.
    const size_t at = text.find(AttachReport(GetParam().attachCall));
    // The text begins with the attach report itself, which passes as GL_INVALID_VALUE. How many
    // reports follow is left open, but each must parse and name Shader.cpp.
    for (const std::string& line : SplitLines(text.substr(at))) {
        const std::optional<Report> report = ParseReport(line);
        ASSERT_TRUE(report) << line;
        EXPECT_TRUE(report->code == GL_INVALID_VALUE || report->code == GL_INVALID_OPERATION) << line;
        EXPECT_TRUE(EndsWith(report->file, "/src/Shader.cpp")) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShaderProgramBrokenStage,
    ::testing::Values(
        BrokenStageCase{"Vertex", std::string(kBrokenVertex) + kGoodFragment, kFailedVertex, kAttachVs},
        BrokenStageCase{"Fragment", std::string(kGoodVertex) + kBrokenFragment, kFailedFragment, kAttachFs}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A driver that keeps no log for a failed compile: GL_INFO_LOG_LENGTH reads 0.
PFNGLGETSHADERIVPROC g_RealGetShaderiv = nullptr;
void GLAPIENTRY GetShaderivWithoutLog(GLuint shader, GLenum name, GLint* value) {
    // The real call comes first, so that compile status and the other queries keep their true
    // answers.
    g_RealGetShaderiv(shader, name, value);
    if (name == GL_INFO_LOG_LENGTH)
        *value = 0;
}

TEST_F(ShaderProgram, SaysSoWhenTheDriverGivesNoCompileLog) {
    g_RealGetShaderiv = __glewGetShaderiv;
    __glewGetShaderiv = GetShaderivWithoutLog;
    BuildAndDelete(std::string(kBrokenVertex) + kGoodFragment);
    // Restored before any ASSERT can leave the test, since TearDown puts back only the uniform
    // lookup.
    __glewGetShaderiv = g_RealGetShaderiv;

    const auto lines = SplitLines(Output());
    ASSERT_GE(lines.size(), 3U) << Output();
    EXPECT_EQ(lines[0], kFailedVertex);
    EXPECT_EQ(lines[1], "(the driver gave no compile log)");
    EXPECT_EQ(lines[2], AttachReport(kAttachVs));
}

TEST_F(ShaderProgram, ReportsBindingAProgramThatDidNotLink) {
    Shader shader(ShaderFile(std::string(kBrokenVertex) + kBrokenFragment));
    // Started after the constructor has written its reports, so it holds only what Bind writes.
    StreamCapture later;
    shader.Bind();
    EXPECT_EQ(WithForwardSlashes(later.Text()), ShaderReport(GL_INVALID_OPERATION, kUseProgram) + "\n");
}

TEST_F(ShaderProgram, DestroyingTheShaderDeletesItsProgram) {
    auto shader = std::make_unique<Shader>(kShippedShader);
    shader->Bind();
    const GLuint program = CurrentProgram();
    // GL keeps a deleted program alive while it is current, so without this glIsProgram would
    // still say yes after the reset.
    shader->Unbind();
    ASSERT_TRUE(glIsProgram(program));
    shader.reset();
    EXPECT_FALSE(glIsProgram(program));
}

} // namespace
