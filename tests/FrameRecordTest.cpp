// The frame recorder's record of the real program (quilvane-frame, src/ built
// with its calls traced): the shipped scene's calls, values and state, the
// lines on each row's stack, and the problems it marks for shader files that
// GL takes without a word or with only a consequence.
#include "Scene.h"

#include <GL/glew.h>

#include "FrameRecord.h"
#include "support/FrameRecords.h"
#include "RampModel.h"
#include "support/ShaderTexts.h"

#include "support/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iterator>
#include <cctype>
#include <utility>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// The text goes to RecordFrames together with the path the scene loads its shader from, so a test
// picks the scene's shader without touching the C++ side. Tests that plant a mistake in the C++
// call RecordFrames themselves, because they need another program and an argument for it.
RecordedRun Record(const std::string& shader) {
    return RecordFrames(QUILVANE_FRAME_PROGRAM, Scene::kShaderPath, shader);
}

// The result is a reference into `record`, so the record has to outlive it. `record` must already
// hold "sections": operator[] on a const json adds no missing key, which is why tests that make
// their own recording assert `readable` before they come here.
const json& Section(const json& record, const std::string& name) {
    // Static, because a reference to it is returned. Its empty "rows" array lets callers loop over
    // a missing section as over an empty one, so the lack shows up as a failed expectation about
    // rows and not as a bad lookup.
    static const json kNone = {{"rows", json::array()}};
    for (const json& section : record["sections"]) {
        if (section["name"] == name)
            return section;
    }
    return kNone;
}

// The rows a section holds of `call`, leaving out the check's own glGetError calls.
std::vector<json> RowsOf(const json& section, const std::string& call) {
    // The rows are copied, so the result stays valid after the section it came from is gone. In
    // return, a reference taken into one of these rows lasts no longer than this vector.
    std::vector<json> rows;
    for (const json& row : section["rows"]) {
        // The lookup of "call" is on a const row, so a row without that key is not allowed for
        // here; "check" may be missing and is therefore asked for with contains().
        if (row["call"] == call && !row.contains("check"))
            rows.push_back(row);
    }
    return rows;
}

// Gives a reference into `row`, which has to outlive it. If no argument has the name, the result
// is a null json; reading ["value"] from that throws, and GoogleTest reports the exception as a
// failure of the test.
const json& Argument(const json& row, const std::string& name) {
    for (const json& argument : row["arguments"]) {
        // value() with a default lets an argument that has no name pass by as "", where operator[]
        // would need the key to be there.
        if (argument.value("name", "") == name)
            return argument;
    }
    static const json kNone;
    return kNone;
}

// The tests of this suite share one recording of the shipped scene. They read it and must not
// change it, since GoogleTest may run them in another order or one at a time.
class ShippedSceneRecord : public ::testing::Test {
protected:
    // Runs once before the suite's first test, so the program is started once for the suite and
    // not again for each test.
    static void SetUpTestSuite() { s_Recorded = new RecordedRun(Record(ShippedShader())); }
    static void TearDownTestSuite() { delete s_Recorded; }
    // The reference points into the shared recording, or to Section's static empty section, so it
    // stays good for the whole of a test.
    static const json& Of(const std::string& name) { return Section(s_Recorded->record, name); }
    static RecordedRun* s_Recorded;
};
RecordedRun* ShippedSceneRecord::s_Recorded = nullptr;

TEST_F(ShippedSceneRecord, HoldsTheSetUpTwoFramesAndTheTearDown) {
    // A bad exit status does not stop the test, so the section names below are still compared and
    // show how far the run came. An unreadable record does stop it, as there would be nothing to
    // index.
    EXPECT_EQ(s_Recorded->run.exitStatus, 0) << s_Recorded->run;
    ASSERT_TRUE(s_Recorded->readable) << "record.json is not JSON";
    std::vector<std::string> names;
    for (const json& section : s_Recorded->record["sections"])
        names.push_back(section["name"]);
    // Comparing whole vectors checks the names, their number and their order at once; a third
    // frame or a missing tear-down fails here.
    EXPECT_EQ(names, (std::vector<std::string>{"set-up", "frame 0", "frame 1", "tear-down"}));
}

TEST_F(ShippedSceneRecord, EachFrameIsTheLoopsCallsFromTestToSwap) {
    // The order matters: the list is compared as a sequence, so a call added to the loop, dropped
    // from it or moved within it has to be changed here too.
    const std::vector<std::string> loop = {"glfwWindowShouldClose", "glClear",           "glUseProgram",
                                           "glUniform4f",           "glBindVertexArray", "glBindBuffer",
                                           "glDrawElements",        "glfwSwapBuffers",   "glfwPollEvents"};
    for (const char* frame : {"frame 0", "frame 1"}) {
        std::vector<std::string> calls;
        const json rows = Of(frame)["rows"];
        for (const json& row : rows) {
            // Rows marked "check" are the error checks' own glGetError calls. Kept in, they would
            // stand between the loop's calls and the comparison with `loop` would fail.
            if (!row.contains("check"))
                calls.push_back(row["call"]);
        }
        EXPECT_EQ(calls, loop) << frame;
    }
}

// The stage compilation and glCreateProgram are not checked, and are recorded all the same.
TEST_F(ShippedSceneRecord, RecordsUncheckedCallsWithTheirValues) {
    // A copy of the section, used for several lookups below; RowsOf copies again out of it, so the
    // rows in the loop do not depend on one another.
    const json setUp = Of("set-up");
    for (const char* call :
         {"glCreateProgram", "glCreateShader", "glShaderSource", "glCompileShader", "glGetShaderiv"}) {
        const std::vector<json> rows = RowsOf(setUp, call);
        // Stops the test before front() is called on an empty vector, which would be undefined
        // behaviour.
        ASSERT_FALSE(rows.empty()) << call;
        // A row carries "checked" when its call went through GL_CHECKED, so the missing key is
        // what tells an unchecked call from a checked one.
        EXPECT_FALSE(rows.front().contains("checked")) << call;
    }
    // This must be a copy. Argument returns a reference into the vector that RowsOf made, and that
    // vector is destroyed at the end of this statement.
    const json source = Argument(RowsOf(setUp, "glShaderSource").front(), "string")["value"];
    // Finding the version line shows that the record holds the shader's text itself and not merely
    // the pointer that was passed to GL.
    EXPECT_NE(source.get<std::string>().find("#version 330"), std::string::npos);
    const json location = RowsOf(setUp, "glGetUniformLocation").front();
    EXPECT_EQ(Argument(location, "name")["value"], "u_Color");
    EXPECT_EQ(location["result"]["value"], 0);
    // The text includes the declaration on the left, because the macro wraps the whole statement
    // and turns its argument into a string as it is written. Renaming the variable in the source
    // changes this text.
    EXPECT_EQ(location["checked"]["text"],
              "unsigned int location = glGetUniformLocation(m_RendererID, name.c_str())");
}

TEST_F(ShippedSceneRecord, UniformIsTheRampsRedWithTheCallsText) {
    // The loop counter serves twice: it names the section, as in "frame 1", and it is the step at
    // which ModelRed gives the expected red.
    for (int frame = 0; frame < 2; ++frame) {
        const std::vector<json> sets = RowsOf(Of("frame " + std::to_string(frame)), "glUniform4f");
        // Exactly one set per frame is expected; the assertion also guards the uses of sets[0]
        // below.
        ASSERT_EQ(sets.size(), 1u);
        // The value has gone through JSON and back, so it is compared as a float with
        // EXPECT_FLOAT_EQ's small tolerance and not bit for bit.
        EXPECT_FLOAT_EQ(Argument(sets[0], "v0")["value"].get<float>(), ModelRed(frame)) << frame;
        EXPECT_FLOAT_EQ(Argument(sets[0], "v1")["value"].get<float>(), Scene::kGreen);
        // The expected text has the parameter names v0 to v3 and the inner call to
        // GetUniformLocation, not their values, since a macro sees its argument before anything is
        // evaluated. The values are checked above from the row's arguments.
        EXPECT_EQ(sets[0]["checked"]["text"], "glUniform4f(GetUniformLocation(name), v0, v1, v2, v3)");
        EXPECT_EQ(sets[0]["checked"]["file"], "src/Shader.cpp");
    }
}

TEST_F(ShippedSceneRecord, DrawReadsTheScenesCornersAndIndicesWithoutAProblem) {
    // Frame 1 is looked at because its draw comes after a complete earlier frame, so state left
    // over from the first pass through the loop would show here.
    const std::vector<json> draws = RowsOf(Of("frame 1"), "glDrawElements");
    ASSERT_EQ(draws.size(), 1u);
    const json& reads = draws[0]["reads"];
    // The scene's index array is turned into a json array first, so that length, order and values
    // are compared in one step.
    EXPECT_EQ(reads["indices"]["values"],
              json(std::vector<unsigned int>(std::begin(Scene::kIndices), std::end(Scene::kIndices))));
    // Attribute 0, the position: the first two floats of each corner, however
    // many floats a corner holds (a learner's change may add a colour).
    ASSERT_FALSE(reads["vertices"].empty());
    ASSERT_EQ(reads["vertices"][0]["attribute"], 0);
    const json& corners = reads["vertices"][0]["values"];
    // Works out the floats per corner from the data: the highest index plus one is the number of
    // corners. With 8 floats and a highest index of 3 this is 8 / 4 = 2; with 20 floats it would
    // be 5. It relies on the last corner being used by some index, and on the corners being
    // equally long.
    const size_t perCorner = std::size(Scene::kPositions) /
                             (*std::max_element(std::begin(Scene::kIndices), std::end(Scene::kIndices)) + 1);
    // The record lists a vertex for each index drawn, not for each distinct corner, so a corner
    // shared by two triangles appears twice. The assertion keeps the loop within kIndices.
    ASSERT_EQ(corners.size(), std::size(Scene::kIndices));
    for (size_t i = 0; i < corners.size(); ++i) {
        // `i` counts in drawing order; the index array turns it into the corner's place in the
        // position data.
        const size_t vertex = Scene::kIndices[i];
        // With 2 floats a corner, corner 3 has its x at kPositions[6] and its y at kPositions[7];
        // with 5 floats they are at 15 and 16.
        EXPECT_FLOAT_EQ(corners[i][0].get<float>(), Scene::kPositions[perCorner * vertex]) << i;
        EXPECT_FLOAT_EQ(corners[i][1].get<float>(), Scene::kPositions[perCorner * vertex + 1]) << i;
    }
    // Looks through the whole recording, not just the draw, because the shipped scene is meant to
    // run without a problem anywhere from set-up to tear-down.
    for (const json& section : s_Recorded->record["sections"]) {
        // A row without problems has no "problems" key, so the presence of the key is enough to
        // fail; the message then prints the whole row.
        for (const json& row : section["rows"])
            EXPECT_FALSE(row.contains("problems"))
                << section["name"] << " #" << row["n"] << ": " << row.dump();
    }
}

// Each row names the learner's line first and the wrapper's last; the
// destructors' rows name the scope's end and each destructor.
TEST_F(ShippedSceneRecord, StacksRunFromTheLearnersLineToTheWrapper) {
    const std::vector<json> binds = RowsOf(Of("frame 0"), "glUseProgram");
    ASSERT_EQ(binds.size(), 1u);
    const json& stack = binds[0]["stack"];
    // Two entries mean that main called the wrapper directly. The assertion has to come before
    // stack[1] is read.
    ASSERT_EQ(stack.size(), 2u) << stack.dump();
    EXPECT_EQ(stack[0]["file"], "src/Main.cpp");
    EXPECT_EQ(stack[0]["function"], "main");
    EXPECT_EQ(stack[1]["function"], "Shader::Bind");
    std::vector<std::string> destructors;
    const json tearDown = Of("tear-down")["rows"];
    for (const json& row : tearDown) {
        // Depth 2 picks the calls made by a function that main reached directly, here the
        // destructors at the end of the scope. It also makes sure that stack[1] exists, so calls
        // made in main itself are left out without a bad index.
        if (!row.contains("check") && row["stack"].size() == 2)
            destructors.push_back(row["stack"][1]["function"]);
    }
    // C++ destroys local objects in the reverse order of their construction, so this list also
    // fixes the order in which the scene builds them: vertex array, vertex buffer, index buffer,
    // shader. Reordering those declarations changes it.
    EXPECT_EQ(destructors,
              (std::vector<std::string>{"Shader::~Shader", "IndexBuffer::~IndexBuffer",
                                        "VertexBuffer::~VertexBuffer", "VertexArray::~VertexArray"}));
}

TEST_F(ShippedSceneRecord, SetIsSaidOnlyOfCellsThatChanged) {
    // The first enabling call is the one for attribute 0, because AttachBuffer goes through the
    // layout from index 0 upwards.
    const std::vector<json> enables = RowsOf(Of("set-up"), "glEnableVertexAttribArray");
    ASSERT_FALSE(enables.empty());
    std::vector<std::string> set;
    // The row's changes may also list cells that are merely displayed, marked with another "how";
    // just those marked "set" are gathered.
    for (const json& change : enables[0]["changes"]) {
        if (change["how"] == "set")
            set.push_back(change["path"]);
    }
    // The path reads from the outside in: vertex array 1, its attribute 0, the enabled flag. The
    // full vector is compared, so a second cell reported as set by this call would fail the test.
    EXPECT_EQ(set, (std::vector<std::string>{"vertexArrays/1/attributes/0/enabled"}));
    // Copied out for the same reason as elsewhere: the vector that RowsOf returns ends with this
    // statement.
    const json use = RowsOf(Of("frame 1"), "glUseProgram").front();
    for (const json& change : use["changes"]) {
        if (change["path"].get<std::string>().find("u_Color") != std::string::npos) {
            // Making a program current brings its stored uniform values into view but does not
            // write them, so a row of glUseProgram may not claim to have set u_Color.
            EXPECT_EQ(change["how"], "shown");
        }
    }
}

// The README's sample rows, its line numbers aside: the shipped scene's, and a
// problem row of a fragment stage without u_Color.
TEST_F(ShippedSceneRecord, ReadmesSampleRowsArePrinted) {
    // Matches the extension and line number of a source position and keeps the extension as group
    // 1, so "src/Shader.cpp:224" becomes "src/Shader.cpp:N". Printed rows and README lines go
    // through the same replacement, so moving code within a file does not break the comparison.
    const std::regex number(R"(\.(cpp|h):\d+)");
    std::set<std::string> printed;
    // Two recordings feed one set: the shared one supplies the ordinary rows, and a second run
    // with a fragment stage lacking u_Color supplies the problem row.
    for (const std::string& rows :
         {s_Recorded->rows, Record(std::string(kGoodVertex) + kFragmentWithoutColour).rows}) {
        // Being a set, `printed` folds repeated rows together, so the count asked for below is
        // either 0 or 1 however often a row was printed.
        for (const std::string& line : SplitLines(rows))
            printed.insert(std::regex_replace(line, number, ".$1:N"));
    }
    const std::string readme = ReadFile(QUILVANE_SOURCE_DIR "/README.md");
    // The line breaks on both sides make the match a complete heading line, not the same words
    // inside a paragraph or a longer heading.
    const size_t section = readme.find("\n## One frame, call by call\n");
    ASSERT_NE(section, std::string::npos) << "README.md has no section \"One frame, call by call\"";
    // The section runs to the next heading of the same level; the search starts one character
    // later so that it does not find this heading again. For the last section find() gives npos,
    // and substr() cuts the resulting huge length down to the end of the file.
    const std::string text = readme.substr(section, readme.find("\n## ", section + 1) - section);
    int samples = 0;
    for (const std::string& line : SplitLines(text)) {
        // rfind with position 0 can match at the start alone, so this keeps the lines that begin
        // with "src/" and passes over prose and fences.
        if (line.rfind("src/", 0) != 0)
            continue;
        ++samples;
        EXPECT_EQ(printed.count(std::regex_replace(line, number, ".$1:N")), 1u)
            << "README.md shows a row the recorder does not print:\n"
            << line;
    }
    // Without the count, a README whose samples were removed or indented would pass, since the
    // loop would compare nothing. Adding a sample row means raising this number.
    EXPECT_EQ(samples, 2) << "README.md's section shows no sample row or no problem row";
}

TEST_F(ShippedSceneRecord, ReportHoldsTheRecordAndFetchesNothing) {
    const std::string& report = s_Recorded->report;
    // The opening tag is searched for exactly as written, attribute order included, so a change to
    // the page's template that reorders them must be made here too.
    const size_t start = report.find("<script type=\"application/json\" id=\"record\">");
    ASSERT_NE(start, std::string::npos);
    const size_t from = report.find('>', start) + 1;
    // The embedded JSON is taken to end at the first closing script tag, which is also where a
    // browser would end it. A record that held such a tag unescaped would be cut short and no
    // longer equal the record file.
    EXPECT_TRUE(SameJson(report.substr(from, report.find("</script>", from) - from), s_Recorded->json));
    // A plain text search over the whole report, the embedded record included, for the usual ways
    // a page loads something from elsewhere. It keeps the report usable as a single file without a
    // network.
    for (const char* fetching : {"src=\"http", "href=\"http", "<link", "import(", "fetch("})
        EXPECT_EQ(report.find(fetching), std::string::npos) << fetching;
}

// The recorder's debug context: a GL error comes with the driver's own words.
TEST(FrameRecordOfAnError, HoldsTheDriversWordsForIt) {
    // The vertex stage hands over a vec3 where the fragment stage takes a vec4, so both compile
    // but the program does not link, and using it raises the error this test needs.
    const RecordedRun recorded = Record(std::string(kVertexWithVec3Out) + kFragmentWithVec4In);
    ASSERT_TRUE(recorded.readable) << recorded.run;
    const std::vector<json> uses = RowsOf(Section(recorded.record, "frame 1"), "glUseProgram");
    ASSERT_EQ(uses.size(), 1u) << recorded.rows;
    EXPECT_EQ(uses[0]["error"]["code"], GL_INVALID_OPERATION) << recorded.rows;
    // Asserted first, because "driver" is then read from a const row, where a missing key may not
    // be looked up.
    ASSERT_TRUE(uses[0].contains("driver")) << uses[0].dump();
    // The wording belongs to the driver and differs between drivers, so the test asks for some
    // text and not for a particular one.
    EXPECT_FALSE(uses[0]["driver"].empty());
    EXPECT_NE(recorded.rows.find("(the driver: "), std::string::npos) << recorded.rows;
}

// The rows' printer and the page's (web/frame-view.js, held to the same
// cases by tests/web/frame-view.test.mjs) give each call the same text.
TEST(PrintedCall, IsTheTextOfTheSharedCases) {
    const json cases =
        json::parse(ReadFile(std::string(QUILVANE_SOURCE_DIR) + "/tests/support/printed-calls.json"));
    // An empty case list would let the loop below pass without comparing anything.
    ASSERT_FALSE(cases["cases"].empty());
    // The row is printed beside a mismatch, since the expected text alone does not tell which case
    // of the shared file failed.
    for (const json& printed : cases["cases"])
        EXPECT_EQ(CallText(printed["row"]), printed["text"].get<std::string>()) << printed["row"].dump();
}

// A learner's editor may save the file in a code page of its own: a comment's
// "für" in Windows-1252 is no UTF-8, and the record still comes, with the
// byte shown as U+FFFD.
TEST(FrameRecordOfAShaderFile, HoldsACommentThatIsNotUtf8) {
    // The byte 0xFC is "ü" in Windows-1252, but it can never occur in UTF-8. The escape ends by
    // itself before the "r", which is no hexadecimal digit.
    const RecordedRun recorded =
        Record(std::string(kGoodVertex) + "// die Farbe f\xfcr das Quadrat\n" + kGoodFragment);
    ASSERT_TRUE(recorded.readable) << recorded.run;
    const std::vector<json> sources = RowsOf(Section(recorded.record, "set-up"), "glShaderSource");
    ASSERT_FALSE(sources.empty()) << recorded.rows;
    // Searches the raw JSON text: EF BF BD is U+FFFD in UTF-8. The letters around it must survive,
    // so the one bad byte is replaced and not the word or the line.
    EXPECT_NE(recorded.json.find("f\xef\xbf\xbdr das Quadrat"), std::string::npos);
}

// "of its 2 triangles, 2": the scene's triangles, each lost the same way (a
// learner's second quad makes it 4).
std::string EachSceneTriangle() {
    // Three indices make a triangle, so 6 indices give 2 and the text "of its 2 triangles, 2",
    // while 12 give 4. Taking the number from the scene keeps the expectations right when a quad
    // is added.
    const std::size_t triangles = std::size(Scene::kIndices) / 3;
    return "of its " + std::to_string(triangles) + " triangles, " + std::to_string(triangles);
}

// Shader files that GL takes without a word, or with only a later error: each
// expects a problem row on the call that shows it, with its reason.
struct PlantedMistake {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits or underscores.
    const char* name;
    std::string shader;
    // The section's name as the record spells it, such as "set-up" or "frame 1"; a misspelt one
    // finds no rows, and the case fails for want of its reason.
    const char* section;
    const char* call;
    std::string reason;            // a part of the reason
    const char* notSaid = nullptr; // a part of a reason that would be false here
};

// The reasons given on the rows of `call` in `section`, one a line.
std::string ReasonsAt(const json& record, const char* section, const char* call) {
    // Stays empty if the section, the call or its problems are missing. The search for a reason
    // then fails with a message that shows the printed rows.
    std::string reasons;
    for (const json& row : RowsOf(Section(record, section), call)) {
        // A row without problems has no such key, so the empty array stands in for it and the
        // inner loop is skipped.
        for (const json& problem : row.value("problems", json::array()))
            reasons += problem["reason"].get<std::string>() + "\n";
    }
    return reasons;
}

// A row that says a thing twice: one problem the end of another
// ("changes no pixel: X" beside "X"), or the same one again.
std::string ProblemSaidTwice(const json& record) {
    // Problems are compared within a row, never across rows: two calls may rightly give the same
    // reason.
    for (const json& section : record["sections"]) {
        for (const json& row : section["rows"]) {
            const json problems = row.value("problems", json::array());
            // Both orders of a pair are tried, since the longer reason may stand before or after
            // the one it ends with.
            for (std::size_t i = 0; i < problems.size(); ++i) {
                for (std::size_t j = 0; j < problems.size(); ++j) {
                    const std::string a = problems[i]["reason"], b = problems[j]["reason"];
                    // Tests whether `a` ends with `b`. For "changes no pixel: X" and "X" the
                    // lengths are 19 and 1, so the comparison starts at 18 and matches. The size
                    // test comes first to keep the subtraction from wrapping below zero, and i !=
                    // j is needed because a reason always ends with itself.
                    if (i != j && a.size() >= b.size() && a.compare(a.size() - b.size(), b.size(), b) == 0)
                        return section["name"].get<std::string>() + " #" + row["n"].dump() + ": " + b;
                }
            }
        }
    }
    // The empty string means that nothing was repeated; callers compare with "" so that a failure
    // prints the section, row number and reason.
    return "";
}

class PlantedMistakeRecord : public ::testing::TestWithParam<PlantedMistake> {};

TEST_P(PlantedMistakeRecord, MarksTheRowWithItsReason) {
    const PlantedMistake& mistake = GetParam();
    // Starts the program afresh for each case, so no GL state carries over from one shader to the
    // next.
    const RecordedRun recorded = Record(mistake.shader);
    ASSERT_TRUE(recorded.readable) << recorded.run;
    const std::string reasons = ReasonsAt(recorded.record, mistake.section, mistake.call);
    if (mistake.notSaid != nullptr) {
        // Searched in the printed rows of the whole run, not just in the reasons of this call, so
        // a false explanation may not turn up on a neighbouring row either.
        EXPECT_EQ(recorded.rows.find(mistake.notSaid), std::string::npos) << recorded.rows;
    }
    // A part is looked for, not the full reason, because many reasons go on with row numbers. That
    // is why expected texts often stop right after "#".
    EXPECT_NE(reasons.find(mistake.reason), std::string::npos)
        << mistake.section << " " << mistake.call << " says:\n"
        << reasons << "rows:\n"
        << recorded.rows;
    // The reason above was read from the JSON record; this makes sure that the printed rows, which
    // a learner reads first, show a problem as well.
    EXPECT_NE(recorded.rows.find(" problem: "), std::string::npos) << recorded.rows;
    EXPECT_EQ(ProblemSaidTwice(recorded.record), "");
}

// One broken shader may appear in several cases, each looking at a different call: a stage that
// does not compile is marked at glCompileShader and again where shader 0 is attached. When adding
// a case, choose the call at which the consequence shows, not just the one that caused it.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedMistakeRecord,
    ::testing::Values(
        PlantedMistake{"VertexStageDoesNotCompile", std::string(kBrokenVertex) + kGoodFragment, "set-up",
                       "glCompileShader", "the vertex stage does not compile:\nres/shaders/Basic.shader:3"},
        PlantedMistake{"ShaderZeroAttached", std::string(kBrokenVertex) + kGoodFragment, "set-up",
                       "glAttachShader", "attaches shader 0"},
        PlantedMistake{"ProgramDoesNotLink", std::string(kVertexWithVec3Out) + kFragmentWithVec4In, "set-up",
                       "glLinkProgram", "does not link"},
        PlantedMistake{"UnlinkedProgramUsed", std::string(kVertexWithVec3Out) + kFragmentWithVec4In,
                       "frame 1", "glUseProgram", "which did not link"},
        // The glUseProgram of it failed, so program 0 stayed: a Bind did come.
        PlantedMistake{"UnlinkedProgramDraws", std::string(kVertexWithVec3Out) + kFragmentWithVec4In,
                       "frame 1", "glDrawElements",
                       "draws with no program in use: glUseProgram(1) at frame 1 #", "no Shader::Bind"},
        PlantedMistake{"UnlinkedProgramUsedRaisesItsCause",
                       std::string(kVertexWithVec3Out) + kFragmentWithVec4In, "frame 1", "glUseProgram",
                       "GL raised GL_INVALID_OPERATION: program 1, which did not link (set-up #"},
        PlantedMistake{"UniformNotInTheProgram", std::string(kGoodVertex) + kFragmentWithoutColour, "frame 1",
                       "glUniform4f",
                       "location -1, which GL ignores: program 1 has no active uniform \"u_Color\""},
        PlantedMistake{"InputWiderThanTheAttribute",
                       "#shader vertex\n#version 330 core\nlayout(location = 0) in vec3 position;\n"
                       "void main() { gl_Position = vec4(position, 1.0); }\n" +
                           std::string(kGoodFragment),
                       "frame 1", "glDrawElements", "attribute 0 gives 2 components a vertex"},
        PlantedMistake{"InputNoAttributeFeeds",
                       "#shader vertex\n#version 330 core\nlayout(location = 0) in vec2 position;\n"
                       "layout(location = 7) in float shade;\n"
                       "void main() { gl_Position = vec4(position * shade, 0.0, 1.0); }\n" +
                           std::string(kGoodFragment),
                       "frame 1", "glDrawElements", "is fed by no enabled attribute"},
        PlantedMistake{"VertexStageWithoutPosition",
                       "#shader vertex\n#version 330 core\nlayout(location = 0) in vec2 position;\n"
                       "out vec2 place;\nvoid main() { place = position; }\n" +
                           std::string(kGoodFragment),
                       "frame 1", "glDrawElements", "the vertex stage never writes gl_Position"},
        // A comment is no write.
        PlantedMistake{"VertexStageNamingPositionOnlyInAComment",
                       "#shader vertex\n#version 330 core\nlayout(location = 0) in vec2 position;\n"
                       "out vec2 place;\n// gl_Position = vec4(position, 0.0, 1.0);\n"
                       "void main() { place = position; }\n" +
                           std::string(kGoodFragment),
                       "frame 1", "glDrawElements", "the vertex stage never writes gl_Position"},
        PlantedMistake{"FragmentStageWithoutItsOutput",
                       std::string(kGoodVertex) +
                           "#shader fragment\n#version 330 core\nuniform vec4 u_Color;\nout vec4 color;\n"
                           "void main() { }\n",
                       "frame 1", "glDrawElements", "the fragment stage never writes its output color",
                       "gl_Position"},
        // Its u_Color is declared but inactive: not misspelt.
        PlantedMistake{"UniformDeclaredButUnused",
                       std::string(kGoodVertex) +
                           "#shader fragment\n#version 330 core\nuniform vec4 u_Color;\nout vec4 color;\n"
                           "void main() { }\n",
                       "frame 1", "glUniform4f",
                       "its fragment stage declares u_Color, but GL keeps active only the uniforms"},
        PlantedMistake{"UniformNeverSet",
                       "#shader vertex\n#version 330 core\nlayout(location = 0) in vec2 position;\n"
                       "uniform float u_Scale;\n"
                       "void main() { gl_Position = vec4(position * u_Scale, 0.0, 1.0); }\n" +
                           std::string(kGoodFragment),
                       "frame 1", "glDrawElements",
                       "the uniform u_Scale (GL_FLOAT) was never set since program 1 linked (set-up #",
                       "u_Color (GL_FLOAT_VEC4) was never set"},
        // Every corner at the origin: the positions GL gave say why nothing drew.
        PlantedMistake{"UniformNeverSetCollapsesTheQuad",
                       "#shader vertex\n#version 330 core\nlayout(location = 0) in vec2 position;\n"
                       "uniform float u_Scale;\n"
                       "void main() { gl_Position = vec4(position * u_Scale, 0.0, 1.0); }\n" +
                           std::string(kGoodFragment),
                       "frame 1", "glDrawElements",
                       "changes no pixel: " + EachSceneTriangle() + " have no area"},
        // w = 0 for every corner: the captured positions say why nothing is drawn.
        PlantedMistake{"PositionsAtWZero",
                       "#shader vertex\n#version 330 core\nlayout(location = 0) in vec2 position;\n"
                       "void main() { gl_Position = vec4(position, 0.0, 0.0); }\n" +
                           std::string(kGoodFragment),
                       "frame 1", "glDrawElements",
                       "changes no pixel: " + EachSceneTriangle() +
                           " have every corner at w <= 0 (gl_Position's fourth value), where the clip volume "
                           "(-w <= x, y, "
                           "z <= w) has no area",
                       "could not capture"},
        // GL counts the fragments the stage leaves (with nothing written): none.
        PlantedMistake{
            "FragmentStageDiscardsEveryFragment",
            std::string(kGoodVertex) +
                "#shader fragment\n#version 330 core\nuniform vec4 u_Color;\nout vec4 color;\n"
                "void main() { if (u_Color.a >= 0.0) discard; color = u_Color; }\n",
            "frame 1", "glDrawElements",
            "changes no pixel: no fragment leaves the fragment stage (GL counted none, with the depth and "
            "stencil tests off): the fragment stage discards them (its text discards)",
            "fail the depth test"},
        // Smaller than a pixel, away from every pixel's centre: GL counts no fragment.
        PlantedMistake{
            "QuadSmallerThanAPixel",
            "#shader vertex\n#version 330 core\nlayout(location = 0) in vec2 position;\n"
            "void main() { gl_Position = vec4(position * 0.001, 0.0, 1.0); }\n" +
                std::string(kGoodFragment),
            "frame 1", "glDrawElements",
            "changes no pixel: no fragment leaves the fragment stage (GL counted none, with the depth "
            "and stencil tests off): its primitives cover no pixel's centre",
            "the colour the pixels already had"}),
    [](const ::testing::TestParamInfo<PlantedMistake>& planted) { return std::string(planted.param.name); });

// A quad drawn through the wrappers with a learner's C++ mistake planted in it
// (support/PlantedScene.cpp), on a shader file of the test's own: its row, by
// the call, and a part of the reason.
const std::string kPlantedShader = std::string(kGoodVertex) + kGoodFragment;
// There is no section field as in PlantedMistake, because the test looks at frame 1 for all of
// these.
struct PlantedCodeMistake {
    const char* name;
    const char* mistake; // PlantedScene's argument
    // The reason is sought on this call's rows alone. It need not be the planted call itself: an
    // untraced call's error, for instance, is told on the following glUseProgram.
    const char* call;
    const char* reason;
    const char* notSaid = nullptr; // a part of a reason that would be false here
};

class PlantedCodeMistakeRecord : public ::testing::TestWithParam<PlantedCodeMistake> {};

TEST_P(PlantedCodeMistakeRecord, MarksTheDrawOrSetWithItsReason) {
    const PlantedCodeMistake& planted = GetParam();
    // The shader stays the same good one for the whole table, so whatever the record marks comes
    // from the mistake named in the argument.
    const RecordedRun recorded =
        RecordFrames(QUILVANE_PLANTED_PROGRAM, Scene::kShaderPath, kPlantedShader, {planted.mistake});
    // With no buffer, GL reads the attribute at address 0 of the program's own
    // memory: llvmpipe draws nothing of it, softpipe crashes, and both are GL's to choose.
    if (std::string(planted.name) == "VertexBufferDeletedBeforeTheDraws" && recorded.run.signal == SIGSEGV)
        GTEST_SKIP() << "this driver crashed on the draw with no buffer, before its row was recorded";
    // This has to follow the skip above: a run that crashed at the draw may have left no readable
    // record, and the case would then fail for the driver's choice.
    ASSERT_TRUE(recorded.readable) << recorded.run;
    // Frame 1 and not frame 0, because some mistakes need an earlier frame to show. With a depth
    // buffer that is never cleared, the first quad still draws and the second fails against the
    // depth the first one left.
    const std::string reasons = ReasonsAt(recorded.record, "frame 1", planted.call);
    EXPECT_NE(reasons.find(planted.reason), std::string::npos) << planted.call << " says:\n"
                                                               << reasons << "rows:\n"
                                                               << recorded.rows;
    if (planted.notSaid != nullptr) {
        EXPECT_EQ(recorded.rows.find(planted.notSaid), std::string::npos) << recorded.rows;
    }
    // A mistake here can be noticed both from GL's state and from the pixels that did not change,
    // so the two findings must not repeat each other on one row.
    EXPECT_EQ(ProblemSaidTwice(recorded.record), "");
}

// The numbers follow from the planted quad: 7 indices of 4 bytes need 28 but 24 are there, and 5
// indices make one triangle with 2 left over. The 8 bytes of "sizeof a pointer" assume a 64-bit
// build. UntracedCallsErrorThrownAway spells out a row number and a line of src/Shader.cpp, so
// moving Shader::Unbind or adding a call to the frame means updating that text.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedCodeMistakeRecord,
    ::testing::Values(
        PlantedCodeMistake{
            "MisspeltUniform", "a misspelt uniform", "glUniform4f",
            "program 1 has no active uniform \"u_Colr\"; its active uniforms: u_Color (GL_FLOAT_VEC4)"},
        PlantedCodeMistake{
            "CountPastTheIndices", "a count past the indices", "glDrawElements",
            "reads 7 indices of GL_UNSIGNED_INT (7 x 4 bytes) from element buffer 2, which holds 24 "
            "bytes, sized by glBufferData at set-up #"},
        PlantedCodeMistake{"IndicesOfTheWrongType", "indices of the wrong type", "glDrawElements",
                           "6 indices fill it as GL_UNSIGNED_INT, so the index type looks wrong"},
        PlantedCodeMistake{"LayoutWiderThanTheInput", "a layout wider than the input", "glDrawElements",
                           "but the shader input position (GL_FLOAT_VEC2, location 0) takes 2"},
        PlantedCodeMistake{"NoProgramAtTheDraw", "no program at the draw", "glDrawElements",
                           "draws with no program in use: the last glUseProgram, frame 1 #",
                           "no Shader::Bind"},
        PlantedCodeMistake{"NoVertexArrayBound", "no vertex array bound", "glDrawElements",
                           "draws with no vertex array bound"},
        // GL takes the deleted buffer out of the vertex array bound then.
        PlantedCodeMistake{"VertexBufferDeletedBeforeTheDraws", "a vertex buffer deleted before the draws",
                           "glDrawElements",
                           "is enabled but has no buffer: its buffer 1 was deleted at set-up #"},
        PlantedCodeMistake{
            "FiveIndicesAsTriangles", "5 indices", "glDrawElements",
            "count 5 is not a whole number of GL_TRIANGLES: GL draws 1 triangle from the first 3 "
            "and leaves out the last 2",
            "changes no pixel"},
        // A Bind came, and an Unbind after it.
        PlantedCodeMistake{
            "UniformSetAfterUnbind", "a uniform set after Unbind", "glUniform4f",
            "GL raised GL_INVALID_OPERATION: no program is in use to hold the uniform: the last "
            "glUseProgram, frame 1 #",
            "no Shader::Bind"},
        PlantedCodeMistake{
            "FloatSetterOnTheVec4", "glUniform1f on the vec4", "glUniform1f",
            "GL raised GL_INVALID_OPERATION: glUniform1f sets 1 float, but u_Color (location 0 of "
            "program 1) is a GL_FLOAT_VEC4"},
        PlantedCodeMistake{"BufferSizedByAPointer", "sizeof a pointer", "glDrawElements",
                           "which holds 8 bytes, sized by glBufferData at set-up #"},
        PlantedCodeMistake{"AttributeOffsetPastTheData", "an attribute offset past the data",
                           "glDrawElements", "it reads past the end (offset 64, stride 8"},
        PlantedCodeMistake{"BackFacesCulled", "back faces culled", "glDrawElements",
                           "changes no pixel: of its 2 triangles, 2 face back"},
        PlantedCodeMistake{"CornersRightOfTheWindow", "corners right of the window", "glDrawElements",
                           "2 lie wholly outside the clip volume, every corner right of the window (x > w)"},
        PlantedCodeMistake{"CornersOnOneLine", "corners on one line", "glDrawElements",
                           "of its 2 triangles, 2 have no area"},
        PlantedCodeMistake{"EmptyViewport", "an empty viewport", "glDrawElements",
                           "the viewport is 0 by 0 pixels (set by glViewport at set-up #"},
        PlantedCodeMistake{"ScissorBoxAwayFromTheQuad", "a scissor box away from the quad", "glDrawElements",
                           "keeps only the box at 0, 0 of 10 by 10 pixels (set by glScissor at set-up #"},
        PlantedCodeMistake{"ColourMaskOff", "the colour mask off", "glDrawElements",
                           "changes no pixel: the colour mask writes no channel"},
        // The quad covers pixel centres, so only the colour is left to blame.
        PlantedCodeMistake{
            "TheClearsOwnColour", "the clear's own colour", "glDrawElements",
            "changes no pixel, though its primitives reach the window: its fragments have the colour "
            "the pixels already had",
            "cover no pixel's centre"},
        PlantedCodeMistake{"BlendingWithAlphaZero", "blending with alpha 0", "glDrawElements",
                           "or blending keeps the pixels' colour"},
        // A call the record does not trace raised an error; the next row says
        // so, and what the program's check made of it.
        PlantedCodeMistake{
            "UntracedCallsErrorThrownAway", "glUniform4fv after Unbind", "glUseProgram",
            "a call the record does not trace, made after frame 1 #9 (src/Shader.cpp:224, in "
            "Shader::Unbind), raised GL_INVALID_OPERATION, which GL_CHECKED's drain before this "
            "call threw away unreported"},
        PlantedCodeMistake{"UntracedCallsErrorReported", "glUniform4fv after Unbind, checked", "glUseProgram",
                           "raised GL_INVALID_OPERATION, which GL_CHECKED reported", "threw away"},
        // Frame 0 left its depth in the buffer, and frame 1's quad is no nearer.
        PlantedCodeMistake{"DepthBufferNeverCleared", "a depth test, its buffer never cleared",
                           "glDrawElements", "or they fail the depth test (GL_LESS, on since set-up #",
                           "cover no pixel's centre"}),
    [](const ::testing::TestParamInfo<PlantedCodeMistake>& planted) {
        // The `mistake` texts contain spaces, which GoogleTest does not accept in a test name,
        // hence the separate `name` field.
        return std::string(planted.param.name);
    });

// Near misses: each is one step from a mistake of the table, and draws as
// meant, so nothing may be said of it.
class NearMissRecord : public ::testing::TestWithParam<const char*> {};

TEST_P(NearMissRecord, MarksNothing) {
    // The same program and shader as for the planted mistakes, so a difference in the outcome
    // comes from the argument alone.
    const RecordedRun recorded =
        RecordFrames(QUILVANE_PLANTED_PROGRAM, Scene::kShaderPath, kPlantedShader, {GetParam()});
    ASSERT_TRUE(recorded.readable) << recorded.run;
    // " problem: " is the mark the printer puts before a reason, the same one the planted shader
    // cases require to be there.
    EXPECT_EQ(recorded.rows.find(" problem: "), std::string::npos) << recorded.rows;
    const std::vector<json> draws = RowsOf(Section(recorded.record, "frame 1"), "glDrawElements");
    ASSERT_EQ(draws.size(), 1u);
    // Silence alone would also fit a recorder that missed a failed draw. Changed pixels show that
    // the quad really was drawn, and so that there was nothing to report.
    EXPECT_GT(draws[0]["pixels"]["changed"].get<int>(), 0) << draws[0]["pixels"].dump();
}

// When a new mistake is added to the table above, its harmless neighbour belongs here: culling the
// other faces, alpha 1 for alpha 0, a scissor box that covers the quad.
INSTANTIATE_TEST_SUITE_P(Cases, NearMissRecord,
                         ::testing::Values("", "front faces culled", "corners around the window",
                                           "a thin quad", "a scissor box over the quad",
                                           "blending with alpha 1", "the colour set by glUniform4fv",
                                           "a depth test, its buffer cleared"),
                         [](const ::testing::TestParamInfo<const char*>& planted) {
                             // The first character decides: an empty parameter gets a name of its
                             // own, since a test name may not be empty.
                             std::string name = *planted.param ? planted.param : "nothing planted";
                             // Turns the argument into a valid test name: "a thin quad" becomes
                             // "a_thin_quad". Two arguments that differ in punctuation alone would
                             // collide. The cast is needed because isalnum is undefined for
                             // negative char values.
                             for (char& c : name)
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// The vertex stage's view: each drawn vertex's clip position, as GL gave it,
// marked where it lies outside the clip volume.
TEST(DrawRecord, HoldsEachVertexsClipPosition) {
    // The first pair spells out its type so that the braces of the second can convert to it. The
    // second scene has its corners beyond the window's edges, yet the quad still covers the
    // window, so being outside is recorded as a fact about a vertex and not as a problem.
    for (const auto& [planted, outside] :
         {std::pair<const char*, bool>{"", false}, {"corners around the window", true}}) {
        const RecordedRun recorded =
            RecordFrames(QUILVANE_PLANTED_PROGRAM, Scene::kShaderPath, kPlantedShader, {planted});
        ASSERT_TRUE(recorded.readable) << recorded.run;
        const std::vector<json> draws = RowsOf(Section(recorded.record, "frame 1"), "glDrawElements");
        ASSERT_EQ(draws.size(), 1u);
        const json& reads = draws[0]["reads"];
        // Six positions, one for each index of the two triangles, so shared corners are listed
        // twice. The loop below relies on this count.
        ASSERT_EQ(reads["positions"].size(), 6u) << reads.dump();
        for (std::size_t i = 0; i < 6; ++i) {
            // The position attribute as it was read from the buffer, in the same drawing order as
            // the captured positions, so the same `i` names the same vertex in both lists.
            const json& corner = reads["vertices"][0]["values"][i];
            EXPECT_FLOAT_EQ(reads["positions"][i][0].get<float>(), corner[0].get<float>())
                << planted << " " << i;
            EXPECT_FLOAT_EQ(reads["positions"][i][1].get<float>(), corner[1].get<float>())
                << planted << " " << i;
            // The fourth value is w. With w at 1 the clip volume runs from -1 to 1 on each axis,
            // so the recorded x and y can be compared with the window's edges directly.
            EXPECT_FLOAT_EQ(reads["positions"][i][3].get<float>(), 1.0f);
            // One flag serves for all six vertices, because in each of the two scenes the corners
            // lie either all inside or all outside.
            EXPECT_EQ(reads["outside"][i], outside) << planted << " " << i;
        }
    }
}

} // namespace
