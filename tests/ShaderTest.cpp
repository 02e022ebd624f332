#include "IndexBuffer.h"
#include "Shader.h"
#include "VertexArray.h"
#include "VertexBuffer.h"

#include "support/CoutCapture.h"
#include "support/GlQueries.h"
#include "support/ProgramRun.h"
#include "support/ShaderTexts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <utility>
#include <vector>

namespace {

const std::string kShippedShader = QUILVANE_SOURCE_DIR "/res/shaders/Basic.shader";

// The line of src/Shader.cpp that holds `statement`, as a report must name it.
int SourceLine(const std::string& statement) {
    std::ifstream source(QUILVANE_SOURCE_DIR "/src/Shader.cpp");
    std::string line;
    for (int number = 1; std::getline(source, line); ++number) {
        if (line.find(statement) != std::string::npos)
            return number;
    }
    return -1;
}

std::string AttachReport(const char* stage) {
    const std::string call = std::string("glAttachShader(program, ") + stage + ")";
    return "[OpenGL Error] (" + std::to_string(GL_INVALID_VALUE) + "): " + call + " " + QUILVANE_SOURCE_DIR +
           "/src/Shader.cpp:" + std::to_string(SourceLine("GL_CHECKED(" + call + ")"));
}

GLuint CurrentProgram() {
    return static_cast<GLuint>(GetInteger(GL_CURRENT_PROGRAM));
}

// Counts glGetUniformLocation calls by wrapping GLEW's pointer around the real entry point.
int g_LocationLookups = 0;
PFNGLGETUNIFORMLOCATIONPROC g_RealGetUniformLocation = nullptr;
GLint GLAPIENTRY CountedGetUniformLocation(GLuint program, const GLchar* name) {
    ++g_LocationLookups;
    return g_RealGetUniformLocation(program, name);
}

// Records which stage each glCompileShader compiles, and how much output had been written by then.
std::vector<std::pair<GLint, size_t>> g_Compiles;
const CoutCapture* g_CompileOutput = nullptr;
PFNGLCOMPILESHADERPROC g_RealCompileShader = nullptr;
void GLAPIENTRY RecordedCompileShader(GLuint shader) {
    GLint type = 0;
    glGetShaderiv(shader, GL_SHADER_TYPE, &type);
    g_Compiles.emplace_back(type, g_CompileOutput ? g_CompileOutput->Text().size() : 0);
    g_RealCompileShader(shader);
}

class ShaderProgram : public ::testing::Test {
protected:
    void SetUp() override {
        g_LocationLookups = 0;
        g_RealGetUniformLocation = __glewGetUniformLocation;
        __glewGetUniformLocation = CountedGetUniformLocation;
        g_Compiles.clear();
        g_CompileOutput = &m_Output;
        g_RealCompileShader = __glewCompileShader;
        __glewCompileShader = RecordedCompileShader;
    }
    void TearDown() override {
        __glewGetUniformLocation = g_RealGetUniformLocation;
        __glewCompileShader = g_RealCompileShader;
        g_CompileOutput = nullptr;
        glUseProgram(0);
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    std::string ShaderFile(const std::string& text) const { return m_Folder.Write("Test.shader", text); }

    TempDir m_Folder;
    CoutCapture m_Output;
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
    glGetUniformfv(program, static_cast<GLint>(shader.GetUniformLocation("u_Color")), value);
    EXPECT_EQ(std::vector<float>(value, value + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));

    shader.Unbind();
    EXPECT_EQ(CurrentProgram(), 0U);
    EXPECT_EQ(m_Output.Text(), "");
}

TEST_F(ShaderProgram, TheWrappersDrawTheQuadInTheColourGiven) {
    const float positions[8] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f};
    const unsigned int indices[6] = {0, 1, 2, 2, 3, 0};
    OffscreenTarget target(64, 64);
    ASSERT_TRUE(target.Complete());
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    {
        VertexArray va;
        VertexBuffer vb(positions, sizeof positions);
        VertexLayout layout;
        layout.AppendFloat(2);
        va.AttachBuffer(vb, layout);
        IndexBuffer ib(indices, 6);
        Shader shader(kShippedShader);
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
    EXPECT_EQ(target.Pixel(32, 32), (std::vector<unsigned char>{255, 128, 0, 255}));
    EXPECT_EQ(target.Pixel(17, 46), (std::vector<unsigned char>{255, 128, 0, 255}))
        << "inside the top-left corner";
    EXPECT_EQ(target.Pixel(2, 2), (std::vector<unsigned char>{0, 0, 0, 0}));
    EXPECT_EQ(target.Pixel(61, 61), (std::vector<unsigned char>{0, 0, 0, 0}));
    EXPECT_EQ(m_Output.Text(), "");
}

TEST_F(ShaderProgram, AsksGlForAUniformLocationOncePerName) {
    Shader shader(kShippedShader);
    shader.Bind();
    shader.SetUniformVec4("u_Color", 1, 0, 0, 1);
    shader.SetUniformVec4("u_Color", 0, 1, 0, 1);
    EXPECT_EQ(g_LocationLookups, 1);
    shader.SetUniformVec4("u_Other", 0, 0, 1, 1);
    shader.SetUniformVec4("u_Other", 0, 0, 1, 1);
    EXPECT_EQ(g_LocationLookups, 2);
}

TEST_F(ShaderProgram, WarnsAboutAMissingUniformOncePerObjectAndName) {
    const std::string file = ShaderFile(std::string(kGoodVertex) + kGoodFragment);
    const std::string warning = "Warning: uniform 'u_Missing' does not exist!\n";
    {
        Shader shader(file);
        shader.Bind();
        shader.SetUniformVec4("u_Missing", 1, 1, 1, 1);
        shader.SetUniformVec4("u_Missing", 1, 1, 1, 1);
        EXPECT_EQ(shader.GetUniformLocation("u_Missing"), static_cast<unsigned int>(-1));
        EXPECT_EQ(m_Output.Text(), warning)
            << "setting at location -1 is no GL error, and the warning comes once";
    }
    Shader another(file);
    another.Bind();
    another.SetUniformVec4("u_Missing", 1, 1, 1, 1);
    EXPECT_EQ(m_Output.Text(), warning + warning);
}

struct BrokenStageCase {
    const char* name;
    std::string file;
    const char* failedLine;
    const char* stage;
};

std::ostream& operator<<(std::ostream& out, const BrokenStageCase& testCase) {
    return out << testCase.name;
}

class ShaderProgramBrokenStage : public ShaderProgram,
                                 public ::testing::WithParamInterface<BrokenStageCase> {};

TEST_P(ShaderProgramBrokenStage, WritesTheStageAndTheDriversLogThenTheAttachReport) {
    { Shader shader(ShaderFile(GetParam().file)); }
    const std::string text = m_Output.Text();
    const auto lines = SplitLines(text);
    ASSERT_GE(lines.size(), 3U) << text;
    EXPECT_EQ(lines[0], GetParam().failedLine);
    EXPECT_NE(lines[1], "") << "the driver's log follows the failure line";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), AttachReport(GetParam().stage)), 1) << text;
    const std::regex allowed(R"(\[OpenGL Error\] \((1281|1282)\): gl\w+\(.*\) .*/src/Shader\.cpp:[0-9]+)");
    const size_t report = text.find(AttachReport(GetParam().stage));
    for (const std::string& line : SplitLines(text.substr(report)))
        EXPECT_TRUE(std::regex_match(line, allowed)) << line;

    // Both stages are compiled, vertex first, before any report is written.
    ASSERT_EQ(g_Compiles.size(), 2U);
    EXPECT_EQ(g_Compiles[0].first, GL_VERTEX_SHADER);
    EXPECT_EQ(g_Compiles[1].first, GL_FRAGMENT_SHADER);
    EXPECT_LE(g_Compiles[1].second, report) << "the fragment stage is compiled before the report is written";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShaderProgramBrokenStage,
    ::testing::Values(BrokenStageCase{"Vertex", std::string(kBrokenVertex) + kGoodFragment,
                                      "Failed to compile vertex shader", "vs"},
                      BrokenStageCase{"Fragment", std::string(kGoodVertex) + kBrokenFragment,
                                      "Failed to compile fragment shader", "fs"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A driver that keeps no log for a failed compile: GL_INFO_LOG_LENGTH reads 0.
PFNGLGETSHADERIVPROC g_RealGetShaderiv = nullptr;
void GLAPIENTRY GetShaderivWithoutLog(GLuint shader, GLenum name, GLint* value) {
    g_RealGetShaderiv(shader, name, value);
    if (name == GL_INFO_LOG_LENGTH)
        *value = 0;
}

TEST_F(ShaderProgram, SaysSoWhenTheDriverGivesNoCompileLog) {
    g_RealGetShaderiv = __glewGetShaderiv;
    __glewGetShaderiv = GetShaderivWithoutLog;
    { Shader shader(ShaderFile(std::string(kBrokenVertex) + kGoodFragment)); }
    __glewGetShaderiv = g_RealGetShaderiv;

    const auto lines = SplitLines(m_Output.Text());
    ASSERT_GE(lines.size(), 3U) << m_Output.Text();
    EXPECT_EQ(lines[0], "Failed to compile vertex shader");
    EXPECT_EQ(lines[1], "(the driver gave no compile log)");
    EXPECT_EQ(lines[2], AttachReport("vs"));
}

TEST_F(ShaderProgram, ReportsBindingAProgramThatDidNotLink) {
    Shader shader(ShaderFile(std::string(kBrokenVertex) + kBrokenFragment));
    CoutCapture later;
    shader.Bind();
    const std::string report = "[OpenGL Error] (" + std::to_string(GL_INVALID_OPERATION) +
                               "): glUseProgram(m_RendererID) " + QUILVANE_SOURCE_DIR + "/src/Shader.cpp:" +
                               std::to_string(SourceLine("GL_CHECKED(glUseProgram(m_RendererID))"));
    EXPECT_EQ(later.Text(), report + "\n");
}

TEST_F(ShaderProgram, DestroyingTheShaderDeletesItsProgram) {
    auto shader = std::make_unique<Shader>(kShippedShader);
    shader->Bind();
    const GLuint program = CurrentProgram();
    shader->Unbind();
    ASSERT_TRUE(glIsProgram(program));
    shader.reset();
    EXPECT_FALSE(glIsProgram(program));
}

} // namespace
