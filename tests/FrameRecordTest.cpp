// The frame recorder's record of the real program (quilvane-frame, built from
// the program's own sources): its rows against what the scene's data and the
// shader file say, the state read back after each call, and what it writes.
#include "Scene.h"

#include "support/FrameRecords.h"
#include "support/RampModel.h"
#include "support/ShaderTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

namespace {

const char* const kFrameProgram = QUILVANE_FRAME_PROGRAM;

RecordedRun Record(const std::string& shader) {
    return RecordFrames(kFrameProgram, Scene::kShaderPath, shader);
}

// The line `place` names, as the source tree holds it.
std::string SourceLine(const SourcePlace& place) {
    const std::vector<std::string> lines = SplitLines(ReadFile(QUILVANE_SOURCE_DIR "/" + place.file));
    return place.line >= 1 && place.line <= static_cast<int>(lines.size())
               ? lines[static_cast<size_t>(place.line - 1)]
               : "";
}

// "frame 0 #3 glUniform4f(...) at src/Shader.cpp:229 from src/Main.cpp:81": a failure names its row.
std::string RowName(const RecordSection& section, size_t index) {
    const CallRow& row = section.rows[index];
    std::ostringstream name;
    name << section.name << " #" << index + 1 << " " << row.call << " at " << row.place.file << ":"
         << row.place.line << " from " << LearnersLine(row).file << ":" << LearnersLine(row).line;
    return name.str();
}

std::string Cell(const CallRow& row, const std::string& key) {
    for (const StateCell& cell : row.state) {
        if (cell.first == key)
            return cell.second;
    }
    return "(no such cell)";
}

bool Changed(const CallRow& row, const std::string& key) {
    return std::find(row.changed.begin(), row.changed.end(), key) != row.changed.end();
}

// The rows of a section that a call of the learner's line holding `code` made,
// and whose call text begins with `call`.
std::vector<size_t> RowsOf(const RecordSection& section, const std::string& code, const std::string& call) {
    std::vector<size_t> found;
    for (size_t i = 0; i < section.rows.size(); ++i) {
        const CallRow& row = section.rows[i];
        if (SourceLine(LearnersLine(row)).find(code) != std::string::npos && row.call.rfind(call, 0) == 0)
            found.push_back(i);
    }
    return found;
}

// One attribute as the shader file declares it: "layout(location = N) in vecK name;".
struct Attribute {
    int location;
    int floats;
};

std::vector<Attribute> DeclaredAttributes(const std::string& shader) {
    std::vector<Attribute> attributes;
    const std::regex declaration(R"(layout\s*\(\s*location\s*=\s*(\d+)\s*\)\s*in\s+vec(\d))");
    const std::string vertex = shader.substr(0, shader.find("#shader fragment"));
    for (std::sregex_iterator at(vertex.begin(), vertex.end(), declaration), end; at != end; ++at)
        attributes.push_back({std::stoi((*at)[1]), std::stoi((*at)[2])});
    return attributes;
}

// A row expected of the program: its call's text, the function it is in, and
// code on the learner's line that led to it.
struct ExpectedRow {
    std::string call;
    std::string function;
    std::string code;
};

// The calls of the set-up as Main.cpp makes them with the scene's data; one
// glEnableVertexAttribArray and glVertexAttribPointer for each attribute the
// shader declares.
std::vector<ExpectedRow> SetUpRows(size_t attributes) {
    std::vector<ExpectedRow> rows = {
        {"glGenVertexArrays(1, &m_RendererID)", "VertexArray::VertexArray", "VertexArray va"},
        {"glGenBuffers(1, &m_RendererID)", "VertexBuffer::VertexBuffer", "VertexBuffer vb("},
        {"glBindBuffer(GL_ARRAY_BUFFER, m_RendererID)", "VertexBuffer::VertexBuffer", "VertexBuffer vb("},
        {"glBufferData(GL_ARRAY_BUFFER, size, data, GL_STATIC_DRAW)", "VertexBuffer::VertexBuffer",
         "VertexBuffer vb("},
        {"glBindVertexArray(m_RendererID)", "VertexArray::Bind", "va.AttachBuffer("},
        {"glBindBuffer(GL_ARRAY_BUFFER, m_RendererID)", "VertexBuffer::Bind", "va.AttachBuffer("},
    };
    for (size_t i = 0; i < attributes; ++i) {
        rows.push_back({"glEnableVertexAttribArray(i)", "VertexArray::AttachBuffer", "va.AttachBuffer("});
        rows.push_back({"glVertexAttribPointer(i, element.count, element.type, element.normalized, "
                        "layout.GetStride(), (const void*)offset)",
                        "VertexArray::AttachBuffer", "va.AttachBuffer("});
    }
    const std::vector<ExpectedRow> rest = {
        {"glGenBuffers(1, &m_RendererID)", "IndexBuffer::IndexBuffer", "IndexBuffer ib("},
        {"glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_RendererID)", "IndexBuffer::IndexBuffer",
         "IndexBuffer ib("},
        {"glBufferData(GL_ELEMENT_ARRAY_BUFFER, count * sizeof(unsigned int), data, GL_STATIC_DRAW)",
         "IndexBuffer::IndexBuffer", "IndexBuffer ib("},
        {"glAttachShader(program, vs)", "Shader::BuildProgram", "Shader shader("},
        {"glAttachShader(program, fs)", "Shader::BuildProgram", "Shader shader("},
        {"glLinkProgram(program)", "Shader::BuildProgram", "Shader shader("},
        {"glValidateProgram(program)", "Shader::BuildProgram", "Shader shader("},
        {"glDeleteShader(vs)", "Shader::BuildProgram", "Shader shader("},
        {"glDeleteShader(fs)", "Shader::BuildProgram", "Shader shader("},
        {"glUseProgram(m_RendererID)", "Shader::Bind", "shader.Bind()"},
        {"unsigned int location = glGetUniformLocation(m_RendererID, name.c_str())",
         "Shader::GetUniformLocation", "shader.SetUniformVec4(\"u_Color\""},
        {"glUniform4f(GetUniformLocation(name), v0, v1, v2, v3)", "Shader::SetUniformVec4",
         "shader.SetUniformVec4(\"u_Color\""},
        {"glBindVertexArray(0)", "VertexArray::Unbind", "va.Unbind()"},
        {"glBindBuffer(GL_ARRAY_BUFFER, 0)", "VertexBuffer::Unbind", "vb.Unbind()"},
        {"glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0)", "IndexBuffer::Unbind", "ib.Unbind()"},
        {"glUseProgram(0)", "Shader::Unbind", "shader.Unbind()"},
    };
    rows.insert(rows.end(), rest.begin(), rest.end());
    return rows;
}

// The calls of each frame; the draw's count is the scene's number of indices.
std::vector<ExpectedRow> FrameRows() {
    const std::string draw = "glDrawElements(GL_TRIANGLES, " +
                             std::to_string(sizeof Scene::kIndices / sizeof Scene::kIndices[0]) +
                             ", GL_UNSIGNED_INT, nullptr)";
    return {
        {"glClear(GL_COLOR_BUFFER_BIT)", "main", "GL_CHECKED(glClear("},
        {"glUseProgram(m_RendererID)", "Shader::Bind", "shader.Bind()"},
        {"glUniform4f(GetUniformLocation(name), v0, v1, v2, v3)", "Shader::SetUniformVec4",
         "shader.SetUniformVec4(\"u_Color\""},
        {"glBindVertexArray(m_RendererID)", "VertexArray::Bind", "va.Bind()"},
        {"glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_RendererID)", "IndexBuffer::Bind", "ib.Bind()"},
        {draw, "main", "GL_CHECKED(glDrawElements("},
        {"glfwSwapBuffers(window)", "main", "GL_CHECKED(glfwSwapBuffers("},
        {"glfwPollEvents()", "main", "GL_CHECKED(glfwPollEvents("},
    };
}

// Whether `section` holds exactly `expected`, in order; else the first row that differs.
::testing::AssertionResult HoldsRows(const RecordSection& section, const std::vector<ExpectedRow>& expected) {
    const std::vector<CallRow>& rows = section.rows;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (i >= rows.size())
            return ::testing::AssertionFailure()
                   << section.name << " ends after " << rows.size() << " rows; row " << i + 1 << " should be "
                   << expected[i].call << " in " << expected[i].function;
        const CallRow& row = rows[i];
        if (row.call != expected[i].call || row.function != expected[i].function ||
            SourceLine(LearnersLine(row)).find(expected[i].code) == std::string::npos)
            return ::testing::AssertionFailure()
                   << RowName(section, i) << " (in " << row.function << ", learner's line \""
                   << SourceLine(LearnersLine(row)) << "\") should be " << expected[i].call << " in "
                   << expected[i].function << " from the line with " << expected[i].code;
    }
    if (rows.size() > expected.size())
        return ::testing::AssertionFailure()
               << RowName(section, expected.size()) << " is one row more than " << expected.size();
    return ::testing::AssertionSuccess();
}

// "vec4 (0.05, 0.3, 0.8, 1)" -> its four values.
std::vector<float> Vec4(const std::string& cell) {
    std::smatch match;
    const std::regex vec4(R"(^vec4 \(([^,]+), ([^,]+), ([^,]+), ([^)]+)\)$)");
    if (!std::regex_match(cell, match, vec4))
        return {};
    return {std::stof(match[1]), std::stof(match[2]), std::stof(match[3]), std::stof(match[4])};
}

class ShippedSceneRecord : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_Recorded = Record(ShippedShader()); }
    static const RecordSection& Section(const std::string& name) {
        for (const RecordSection& section : s_Recorded.record.sections) {
            if (section.name == name)
                return section;
        }
        static RecordSection none;
        none.name = name + " (not in the record)";
        return none;
    }
    static RecordedRun s_Recorded;
};
RecordedRun ShippedSceneRecord::s_Recorded;

TEST_F(ShippedSceneRecord, HasTheSetUpAndTwoFramesAndEndsTheProgram) {
    EXPECT_EQ(s_Recorded.run.exitStatus, 0) << s_Recorded.run;
    ASSERT_TRUE(s_Recorded.readable) << "record.json is not JSON";
    std::vector<std::string> names;
    names.reserve(s_Recorded.record.sections.size());
    for (const RecordSection& section : s_Recorded.record.sections)
        names.push_back(section.name);
    EXPECT_EQ(names, (std::vector<std::string>{"set-up", "frame 0", "frame 1"}));
}

TEST_F(ShippedSceneRecord, SetUpMakesTheScenesBufferAttributeAndShaderCalls) {
    EXPECT_TRUE(HoldsRows(Section("set-up"), SetUpRows(DeclaredAttributes(ShippedShader()).size())));
}

TEST_F(ShippedSceneRecord, EachFrameMakesTheLoopsCallsInOrder) {
    EXPECT_TRUE(HoldsRows(Section("frame 0"), FrameRows()));
    EXPECT_TRUE(HoldsRows(Section("frame 1"), FrameRows()));
}

// Each binding shows after the call that makes it, as GL reports it.
TEST_F(ShippedSceneRecord, StateIsWhatGlHoldsAfterEachCall) {
    const RecordSection& setUp = Section("set-up");
    const std::vector<size_t> bind = RowsOf(setUp, "VertexBuffer vb(", "glBindBuffer(GL_ARRAY_BUFFER");
    ASSERT_EQ(bind.size(), 1u);
    const std::string arrayBuffer = Cell(setUp.rows[bind[0]], "array buffer");
    EXPECT_NE(arrayBuffer, "0 (none)") << RowName(setUp, bind[0]) << " binds no array buffer";
    EXPECT_TRUE(Changed(setUp.rows[bind[0]], "array buffer")) << RowName(setUp, bind[0]);

    const std::vector<size_t> elements =
        RowsOf(setUp, "IndexBuffer ib(", "glBindBuffer(GL_ELEMENT_ARRAY_BUFFER");
    ASSERT_EQ(elements.size(), 1u);
    const std::string elementBuffer = Cell(setUp.rows[elements[0]], "vertex array/element buffer");
    EXPECT_NE(elementBuffer, "0 (none)")
        << RowName(setUp, elements[0]) << ": the bound vertex array records none";

    const std::vector<size_t> unbind = RowsOf(setUp, "shader.Unbind()", "glUseProgram(0)");
    ASSERT_EQ(unbind.size(), 1u);
    EXPECT_EQ(Cell(setUp.rows[unbind[0]], "program"), "0 (none)") << RowName(setUp, unbind[0]);
    EXPECT_TRUE(Changed(setUp.rows[unbind[0]], "program")) << RowName(setUp, unbind[0]);

    // The vertex array bound for the draw holds the set-up's element buffer and attributes.
    const RecordSection& frame = Section("frame 0");
    const std::vector<size_t> draw = RowsOf(frame, "GL_CHECKED(glDrawElements(", "glDrawElements");
    ASSERT_EQ(draw.size(), 1u);
    const CallRow& drawn = frame.rows[draw[0]];
    const std::string name = RowName(frame, draw[0]);
    EXPECT_EQ(Cell(drawn, "vertex array/element buffer"), elementBuffer) << name;
    EXPECT_NE(Cell(drawn, "program"), "0 (none)") << name;
    EXPECT_EQ(Cell(drawn, "viewport"), "0, 0, 640 × 480") << name;

    const std::vector<Attribute> attributes = DeclaredAttributes(ShippedShader());
    ASSERT_FALSE(attributes.empty());
    int stride = 0;
    for (const Attribute& attribute : attributes)
        stride += attribute.floats * 4;
    int offset = 0;
    for (const Attribute& attribute : attributes) {
        const std::string key = "vertex array/attribute " + std::to_string(attribute.location) + "/";
        EXPECT_EQ(Cell(drawn, key + "enabled"), "yes") << name << ": " << key;
        EXPECT_EQ(Cell(drawn, key + "size"), std::to_string(attribute.floats)) << name << ": " << key;
        EXPECT_EQ(Cell(drawn, key + "type"), "GL_FLOAT") << name << ": " << key;
        EXPECT_EQ(Cell(drawn, key + "normalized"), "no") << name << ": " << key;
        EXPECT_EQ(Cell(drawn, key + "stride"), std::to_string(stride)) << name << ": " << key;
        EXPECT_EQ(Cell(drawn, key + "offset"), std::to_string(offset)) << name << ": " << key;
        EXPECT_EQ(Cell(drawn, key + "buffer"), arrayBuffer) << name << ": " << key;
        offset += attribute.floats * 4;
    }
}

TEST_F(ShippedSceneRecord, UniformHoldsTheRampsRedEachFrame) {
    const RecordSection& setUp = Section("set-up");
    const std::vector<size_t> setUpColour = RowsOf(setUp, "shader.SetUniformVec4(", "glUniform4f");
    ASSERT_EQ(setUpColour.size(), 1u);
    EXPECT_EQ(Vec4(Cell(setUp.rows[setUpColour[0]], "program/uniform u_Color")),
              (std::vector<float>{Scene::kSetUpRed, Scene::kGreen, Scene::kBlue, Scene::kAlpha}))
        << RowName(setUp, setUpColour[0]);
    for (int frame = 0; frame < 2; ++frame) {
        const RecordSection& section = Section("frame " + std::to_string(frame));
        const std::vector<size_t> colour = RowsOf(section, "shader.SetUniformVec4(", "glUniform4f");
        ASSERT_EQ(colour.size(), 1u) << section.name;
        const CallRow& row = section.rows[colour[0]];
        EXPECT_TRUE(Changed(row, "program/uniform u_Color")) << RowName(section, colour[0]);
        EXPECT_EQ(Vec4(Cell(row, "program/uniform u_Color")),
                  (std::vector<float>{ModelRed(frame), Scene::kGreen, Scene::kBlue, Scene::kAlpha}))
            << RowName(section, colour[0]) << ", by " << kRampModelSource;
    }
}

TEST_F(ShippedSceneRecord, PicturesFollowEachClearAndDraw) {
    std::vector<std::vector<int>> drawn;
    for (const char* name : {"frame 0", "frame 1"}) {
        const RecordSection& section = Section(name);
        for (size_t i = 0; i < section.rows.size(); ++i) {
            const CallRow& row = section.rows[i];
            const bool clear = row.call.rfind("glClear", 0) == 0, draw = row.call.rfind("glDraw", 0) == 0;
            EXPECT_EQ(!row.picture.empty(), clear || draw) << RowName(section, i);
            if (!clear && !draw)
                continue;
            const std::vector<int> centre = PictureCentre(row.picture);
            ASSERT_EQ(centre.size(), 3u) << RowName(section, i) << ": the picture is no PNG";
            if (clear) {
                EXPECT_EQ(centre, (std::vector<int>{0, 0, 0})) << RowName(section, i);
            } else {
                EXPECT_NE(centre, (std::vector<int>{0, 0, 0}))
                    << RowName(section, i) << ": the quad is not there";
                drawn.push_back(centre);
            }
        }
    }
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_NE(drawn[0][0], drawn[1][0]) << "frames 0 and 1 draw the same red";
}

TEST_F(ShippedSceneRecord, PrintsEachRowAtTheLearnersLine) {
    size_t rows = 0;
    for (const RecordSection& section : s_Recorded.record.sections)
        rows += section.rows.size();
    const std::regex row(R"(^src/Main\.cpp:\d+: (set-up|frame \d) #\d+ \S.*)");
    size_t printed = 0;
    for (const std::string& line : SplitLines(s_Recorded.rows)) {
        if (std::regex_match(line, row))
            ++printed;
        else
            EXPECT_TRUE(std::regex_match(line, std::regex(R"(^(set-up|frame \d): \d+ calls$)"))) << line;
    }
    EXPECT_EQ(printed, rows);
    EXPECT_NE(s_Recorded.rows.find("frame 1 #3 glUniform4f(GetUniformLocation(name), v0, v1, v2, v3) "
                                   "(src/Shader.cpp:"),
              std::string::npos)
        << s_Recorded.rows;
}

// The README's sample row is one the recorder prints (the line numbers aside:
// a first change moves them).
TEST_F(ShippedSceneRecord, ReadmesSampleRowIsPrinted) {
    const std::regex number(R"(\.(cpp|h):\d+)");
    std::set<std::string> printed;
    for (const std::string& line : SplitLines(s_Recorded.rows))
        printed.insert(std::regex_replace(line, number, ".$1:N"));
    const std::string readme = ReadFile(QUILVANE_SOURCE_DIR "/README.md");
    const size_t section = readme.find("\n## One frame, call by call\n");
    ASSERT_NE(section, std::string::npos) << "README.md has no section \"One frame, call by call\"";
    const std::string text = readme.substr(section, readme.find("\n## ", section + 1) - section);
    int samples = 0;
    for (const std::string& line : SplitLines(text)) {
        if (line.rfind("src/", 0) != 0)
            continue;
        ++samples;
        EXPECT_EQ(printed.count(std::regex_replace(line, number, ".$1:N")), 1u)
            << "README.md shows a row the recorder does not print:\n"
            << line;
    }
    EXPECT_GT(samples, 0) << "README.md's section shows no row";
}

TEST_F(ShippedSceneRecord, ReportHoldsTheRecordAndFetchesNothing) {
    const std::string& report = s_Recorded.report;
    const size_t start = report.find("<script type=\"application/json\" id=\"record\">");
    ASSERT_NE(start, std::string::npos);
    const size_t from = report.find('>', start) + 1;
    EXPECT_TRUE(SameJson(report.substr(from, report.find("</script>", from) - from), s_Recorded.json));
    for (const char* fetching : {"src=\"http", "href=\"http", "<link", "import(", "fetch("})
        EXPECT_EQ(report.find(fetching), std::string::npos) << fetching;
}

// A program whose stages do not link: glUseProgram fails, and the state says why.
TEST(FrameRecordOfABadShader, UnlinkedProgramShowsItsErrorAndLinkLog) {
    const RecordedRun recorded = Record(std::string(kVertexWithVec3Out) + kFragmentWithVec4In);
    ASSERT_TRUE(recorded.readable) << recorded.run;
    const RecordSection* frame = nullptr;
    for (const RecordSection& section : recorded.record.sections) {
        if (section.name == "frame 0")
            frame = &section;
    }
    ASSERT_NE(frame, nullptr) << recorded.rows;
    const std::vector<size_t> use = RowsOf(*frame, "shader.Bind()", "glUseProgram");
    ASSERT_EQ(use.size(), 1u) << recorded.rows;
    const CallRow& row = frame->rows[use[0]];
    const std::string name = RowName(*frame, use[0]);
    EXPECT_EQ(row.error, 1282u) << name;
    EXPECT_EQ(Cell(row, "program"), "0 (none)") << name;
    bool logged = false;
    for (const StateCell& cell : row.state) {
        if (cell.first.rfind("programs/", 0) == 0 && EndsWith(cell.first, "/link status")) {
            EXPECT_EQ(cell.second, "not linked") << name << ": " << cell.first;
        }
        if (cell.first.rfind("programs/", 0) == 0 && EndsWith(cell.first, "/link log")) {
            logged = true;
            EXPECT_NE(cell.second.find("v_Tint"), std::string::npos) << name;
        }
    }
    EXPECT_TRUE(logged) << name << " shows no link log";
    EXPECT_NE(recorded.rows.find(": error 1282 GL_INVALID_OPERATION"), std::string::npos) << recorded.rows;
}

} // namespace
