// The frame record against apitrace, a tracer of its own: the shipped program
// traced and replayed (glretrace -D dumps GL's state at a call) must show the
// same GL calls in the same order with the same values as quilvane-frame's
// record, and the same state at each draw.
#include "Scene.h"

#include "support/FrameRecords.h"
#include "support/ProbedProgram.h"
#include "support/ShaderTexts.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// One call read from apitrace's dump; the test pairs these by position with the rows of the
// record.
struct TracedCall {
    // apitrace's own number for the call, which glretrace's -D takes to pick the call whose state
    // it dumps.
    long number = 0;
    std::string name;
    std::vector<std::pair<std::string, std::string>> arguments; // as apitrace prints them
    // Empty when the call's text has no ") = " after its opening parenthesis, as for a call that
    // returns nothing.
    std::string result;
};

// "a = 1, b = \"x, y\", c = &2": the top-level pairs.
std::vector<std::pair<std::string, std::string>> Arguments(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string part;
    bool quoted = false;
    // Open braces and parentheses outside quotes. A comma splits only at depth 0, so "{1, 2}"
    // stays one value.
    int depth = 0;
    // Splits at the first " = ", so a value that holds " = " itself stays whole. A part without
    // one is dropped, which is why an empty argument list gives no pairs.
    auto flush = [&] {
        const size_t equals = part.find(" = ");
        if (equals != std::string::npos)
            pairs.emplace_back(part.substr(0, equals), part.substr(equals + 3));
        part.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // An escape is copied as a pair, so the quote in \" does not end the string.
        if (quoted && c == '\\' && i + 1 < text.size()) {
            part += c;
            part += text[++i];
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == '{' || c == '('))
            ++depth;
        else if (!quoted && (c == '}' || c == ')'))
            --depth;
        // The comma and its space are both skipped; the next part then begins with the argument's
        // name.
        if (!quoted && depth == 0 && c == ',' && i + 1 < text.size() && text[i + 1] == ' ') {
            flush();
            ++i;
            continue;
        }
        part += c;
    }
    // The last pair has no comma after it, so the loop leaves it in `part`.
    flush();
    return pairs;
}

// The calls of `apitrace dump`, whose strings may run over several lines.
std::vector<TracedCall> TracedCalls(const std::string& trace) {
    std::vector<std::string> texts;
    // A call starts with its number, a space, its name and "(". A line of another shape is added
    // to the call before it, with its line feed put back, and lines ahead of the first call are
    // dropped.
    const std::regex start(R"(^[0-9]+ [A-Za-z0-9_]+\()");
    for (const std::string& line : ApitraceDumpLines(trace)) {
        if (std::regex_search(line, start))
            texts.push_back(line);
        else if (!texts.empty())
            texts.back() += "\n" + line;
    }
    std::vector<TracedCall> calls;
    for (const std::string& text : texts) {
        if (text.find(") // fake") != std::string::npos)
            continue; // apitrace's own, not the program's
        TracedCall call;
        // In "12 glClear(mask = 1)" the name lies between the first space and the first "(", and
        // atol stops at that space to give 12.
        const size_t space = text.find(' '), open = text.find('(');
        call.number = std::atol(text.c_str());
        call.name = text.substr(space + 1, open - space - 1);
        // The closing parenthesis of the arguments: the last ") = " or the final ")".
        size_t close = text.rfind(") = ");
        // Without a result the last ")" closes the arguments. A ") = " ahead of the opening
        // parenthesis does not count.
        if (close == std::string::npos || close < open)
            close = text.rfind(')');
        else
            call.result = text.substr(close + 4);
        call.arguments = Arguments(text.substr(open + 1, close - open - 1));
        calls.push_back(std::move(call));
    }
    return calls;
}

// A recorded value as apitrace prints it, or "" where the two say it
// differently. Written apart from the recorder's own printer, so that the two
// cannot share a fault.
std::string AsApitrace(const json& value) {
    const std::string type = value.value("type", "");
    const json& v = value["value"];
    // A value recorded without an enum name falls back to its plain number.
    if (type == "enum")
        return value.contains("enum") ? value["enum"].get<std::string>() : v.dump();
    if (type == "bitfield") {
        std::string bits;
        for (const json& bit : value["bits"])
            bits += (bits.empty() ? "" : " | ") + bit.get<std::string>();
        return bits;
    }
    if (type == "boolean")
        return v.get<bool>() ? "GL_TRUE" : "GL_FALSE";
    if (type == "bytes")
        return v.is_null() ? "NULL" : "blob(" + value["size"].dump() + ")";
    // Offset 16 becomes "0x10", and offset 0 becomes "NULL", since GL takes the offset as a
    // pointer.
    if (type == "offset") {
        char hex[32];
        const unsigned long long offset = v.get<unsigned long long>();
        std::snprintf(hex, sizeof hex, "0x%llx", offset);
        return offset == 0 ? "NULL" : hex;
    }
    // A single name reads as "&1", while several are printed as a JSON array.
    if (type == "objects")
        return v.size() == 1 ? "&" + v[0].dump() : v.dump();
    if (type == "ints")
        return v.is_null() ? "NULL" : v.dump();
    if (type == "string")
        return v.is_null() ? "NULL" : json(v).dump();
    // An out parameter of a type not handled above reads as an address, so 1 becomes "&1".
    if (value.value("out", false))
        return "&" + v.dump();
    // Floats have no text form here, because SameValue compares them as numbers before it gets to
    // this function.
    return type == "float" ? "" : v.dump();
}

// Whether apitrace's `text` prints the recorded `value`.
bool SameValue(const json& value, const std::string& text) {
    // Both sides are compared at float width, so "0.5" and "0.50" agree however many digits each
    // tracer prints.
    if (value.value("type", "") == "float")
        return std::strtof(text.c_str(), nullptr) == value["value"].get<float>();
    std::string printed = text;
    // A string argument of glShaderSource: one string, by address.
    if (printed.rfind("&\"", 0) == 0)
        printed.erase(0, 1);
    if (value.value("type", "") == "string" && printed.size() >= 2 && printed.front() == '"') {
        // apitrace prints newlines as they are; JSON escapes them.
        std::string unescaped;
        for (size_t i = 1; i + 1 < printed.size(); ++i) {
            if (printed[i] == '\\' && i + 2 < printed.size())
                ++i;
            unescaped += printed[i];
        }
        return unescaped == value["value"].get<std::string>();
    }
    return printed == AsApitrace(value);
}

// The state JSON glretrace dumps, whose shader sources hold raw line ends.
json Parsed(const std::string& text) {
    std::string escaped;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString && c == '\\') {
            escaped += c;
            escaped += text[++i];
            continue;
        }
        if (c == '"')
            inString = !inString;
        if (inString && static_cast<unsigned char>(c) < 0x20) {
            // Six characters and the terminating null need seven bytes.
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", c);
            escaped += code;
        } else {
            escaped += c;
        }
    }
    // With exceptions turned off, text that does not parse gives a discarded value, which fails
    // the caller's is_object() check.
    return json::parse(escaped, nullptr, false);
}

// Holds the frame recorder's side of the comparison. The program is recorded once before the tests
// run, and RecordedCalls reads that shared run.
class FrameRecordAgainstApitrace : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_Recorded =
            new RecordedRun(RecordFrames(QUILVANE_FRAME_PROGRAM, Scene::kShaderPath, ShippedShader()));
    }
    static void TearDownTestSuite() { delete s_Recorded; }
    static RecordedRun* s_Recorded;

    // The record's GL calls from the scene's first (glGenVertexArrays) to frame
    // 1's swap, as apitrace names them: GLFW's swap is glXSwapBuffers, its other
    // calls make no GL call.
    static std::vector<json> RecordedCalls() {
        std::vector<json> calls;
        bool started = false;
        for (const json& section : s_Recorded->record["sections"]) {
            for (const json& row : section["rows"]) {
                const std::string name = row["call"];
                // Once set it stays set, so the calls ahead of the first glGenVertexArrays are
                // left out. The trace is cut at the same call, which lines the two lists up.
                started = started || name == "glGenVertexArrays";
                if (!started || (name.rfind("glfw", 0) == 0 && name != "glfwSwapBuffers") ||
                    name == "glewInit")
                    continue;
                // The check's own glGetError rows stay in, so they too are compared by position.
                calls.push_back(row);
                if (name == "glfwSwapBuffers" && section["name"] == "frame 1")
                    return calls;
            }
        }
        // Reached only when the record has no swap in a section named "frame 1".
        return calls;
    }
};
RecordedRun* FrameRecordAgainstApitrace::s_Recorded = nullptr;

TEST_F(FrameRecordAgainstApitrace, HoldsTheSameCallsValuesAndStateAtEachDraw) {
    REQUIRE_TOOL(kApitrace);
    REQUIRE_TOOL(kGlretrace);
    ASSERT_TRUE(s_Recorded->readable) << s_Recorded->run;
    const TempDir folder;
    const std::string trace = folder.Path() + "/quilvane.trace";
    RunOptions program = ProbedProgram(2);
    program.environment["QUILVANE_PROBE_NO_LIBGLX"] = "1";
    const RunResult run = RunProgram(UnderTool(program, kApitrace.path, {"trace", "--output=" + trace}));
    ASSERT_EQ(run.exitStatus, 0) << run;

    std::vector<TracedCall> traced;
    bool started = false;
    for (TracedCall& call : TracedCalls(trace)) {
        started = started || call.name == "glGenVertexArrays";
        // The record has no row for other glX calls, so they are dropped here to keep the
        // positions equal.
        if (started && (call.name.rfind("glX", 0) != 0 || call.name == "glXSwapBuffers"))
            traced.push_back(std::move(call));
    }
    const std::vector<json> recorded = RecordedCalls();
    // Keeps a nearly empty record from passing the loop below with little or nothing compared.
    ASSERT_GT(recorded.size(), 100u);
    // The trace may run on past frame 1's swap; only as many calls as the record holds are
    // compared.
    ASSERT_GE(traced.size(), recorded.size());

    std::vector<size_t> draws;
    for (size_t i = 0; i < recorded.size(); ++i) {
        const json& row = recorded[i];
        const TracedCall& call = traced[i];
        const std::string name =
            row["call"] == "glfwSwapBuffers" ? "glXSwapBuffers" : row["call"].get<std::string>();
        // Stops at the first different name, since one call too many or too few would shift each
        // later pair.
        ASSERT_EQ(call.name, name) << "call " << i << " (apitrace's #" << call.number << ")";
        // The GLFW and GLX swaps take different arguments, so only their place in the order is
        // compared.
        if (name == "glXSwapBuffers")
            continue;
        // The loop below indexes the recorded arguments by the traced ones' positions, so the
        // counts must agree first.
        ASSERT_EQ(call.arguments.size(), row["arguments"].size()) << name << " #" << call.number;
        for (size_t a = 0; a < call.arguments.size(); ++a) {
            const json& argument = row["arguments"][a];
            EXPECT_EQ(call.arguments[a].first, argument["name"]) << name << " #" << call.number;
            EXPECT_TRUE(SameValue(argument, call.arguments[a].second))
                << name << " #" << call.number << " " << call.arguments[a].first << ": apitrace "
                << call.arguments[a].second << ", the record " << argument.dump();
        }
        if (row.contains("result")) {
            EXPECT_TRUE(SameValue(row["result"], call.result))
                << name << " #" << call.number << ": apitrace = " << call.result << ", the record "
                << row["result"].dump();
        }
        // The index serves both lists, because the names have matched position by position up to
        // here.
        if (name == "glDrawElements")
            draws.push_back(i);
    }
    // One draw in each of the two frames.
    ASSERT_EQ(draws.size(), 2u);

    for (const size_t i : draws) {
        RunOptions replay;
        replay.executable = kGlretrace.path;
        // Replays the trace and dumps GL's state at this draw, one replay for each draw.
        replay.arguments = {"-D", std::to_string(traced[i].number), trace};
        const RunResult replayed = RunProgram(replay);
        const json dumped = Parsed(replayed.out);
        ASSERT_TRUE(dumped.is_object()) << replayed;
        const json& gl = dumped["parameters"];
        const json& state = recorded[i]["state"];
        const std::string at = "the draw, apitrace's #" + std::to_string(traced[i].number);
        EXPECT_EQ(gl["GL_CURRENT_PROGRAM"], state["program"]) << at;
        EXPECT_EQ(gl["GL_VERTEX_ARRAY_BINDING"], state["vertexArray"]) << at;
        EXPECT_EQ(gl["GL_ARRAY_BUFFER_BINDING"], state["arrayBuffer"]) << at;
        EXPECT_EQ(gl["GL_VIEWPORT"], state["viewport"]) << at;
        // The record keys its objects by GL name as text, so vertex array 1 is found under "1".
        const json& array = state["vertexArrays"][state["vertexArray"].dump()];
        EXPECT_EQ(gl["GL_ELEMENT_ARRAY_BUFFER_BINDING"], array["elementBuffer"]) << at;
        const json& attribute = gl["GL_VERTEX_ATTRIB_ARRAY0"];
        const json& ours = array["attributes"]["0"];
        // The dump gives a GL constant's name and the record a boolean, so the name is turned into
        // one first.
        EXPECT_EQ(attribute["GL_VERTEX_ATTRIB_ARRAY_ENABLED"] == "GL_TRUE", ours["enabled"].get<bool>())
            << at;
        EXPECT_EQ(attribute["GL_VERTEX_ATTRIB_ARRAY_SIZE"], ours["size"]) << at;
        EXPECT_EQ(attribute["GL_VERTEX_ATTRIB_ARRAY_STRIDE"], ours["stride"]) << at;
        EXPECT_EQ(attribute["GL_VERTEX_ATTRIB_ARRAY_TYPE"], ours["type"]) << at;
        EXPECT_EQ(attribute["GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING"], ours["buffer"]) << at;
        const json& uniform = state["programs"][state["program"].dump()]["uniforms"]["u_Color"]["value"];
        ASSERT_EQ(dumped["uniforms"]["u_Color"].size(), uniform.size()) << at;
        for (size_t c = 0; c < uniform.size(); ++c)
            EXPECT_FLOAT_EQ(dumped["uniforms"]["u_Color"][c].get<float>(), uniform[c].get<float>()) << at;
        // The corners as the draw reads them, vertex by vertex.
        const json& vertices = dumped["buffers"]["vertices"];
        const json& read = recorded[i]["reads"]["vertices"][0]["values"];
        // The record lists a corner for each index drawn, the dump one for each vertex, so
        // kIndices[k] finds the vertex that the k-th index names.
        for (size_t k = 0; k < read.size(); ++k) {
            const json& corner = vertices[Scene::kIndices[k]]["position"];
            EXPECT_FLOAT_EQ(corner[0].get<float>(), read[k][0].get<float>()) << at << ", index " << k;
            EXPECT_FLOAT_EQ(corner[1].get<float>(), read[k][1].get<float>()) << at << ", index " << k;
        }
    }
}

} // namespace
