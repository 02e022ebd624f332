/*
 * Judges one recorded call from its row and the shadow of GL's objects, and writes what it finds
 * wrong back into the row as sentences. FindProblems picks the check by the call's name; uniform
 * sets and draws have functions of their own, which ask UsableProgram about the program in use. A
 * draw is worked through in order: the vertices it asks for, the shader inputs against the
 * attributes that feed them, then the bytes the enabled attributes read. Buffer bytes come from
 * the shadow and bindings from row["state"], so both must already describe GL as it is after the
 * call.
 */
#include "Problems.h"

#include "GlNames.h"

#include "Scene.h"
#include "Shader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// A type arrives as a GL name or as a bare number. dump() would leave the quotes on a string, so
// only the number goes through it.
std::string TypeName(const json& type) {
    return type.is_string() ? type.get<std::string>() : type.dump();
}

// Gives 0 for an argument that is absent or not a number, where get would throw.
GLenum EnumOf(const json& value) {
    return value.is_number() ? value.get<GLenum>() : 0;
}

// A stage's log, its lines named as the shader file's own where the stage
// came from the program's shader file, as the program's standard error names them.
std::string StageLog(const ShaderShadow& stage) {
    const ShaderSources file = SplitShaderFile(Scene::kShaderPath);
    const bool vertex = stage.type == GL_VERTEX_SHADER;
    // Matching text is the only sign that the stage came from the shader file. A stage with any
    // other source keeps its raw log, since the file's line numbers would mean nothing for it.
    if ((vertex ? file.vertexSource : file.fragmentSource) != stage.source)
        return stage.log;
    std::string lines;
    for (const std::string& line : CompileLogInFile(stage.log, StageName(stage.type), file.filepath,
                                                    vertex ? file.vertexFileLines : file.fragmentFileLines))
        lines += (lines.empty() ? "" : "\n") + line;
    // When the mapping yields no lines, the raw log is still returned, so the driver's words are
    // not lost.
    return lines.empty() ? stage.log : lines;
}

// Null when the shadow has no such program. The pointer leads into the shadow's own map, so it is
// for use during this check and not for keeping.
const ProgramShadow* Program(const Shadow& shadow, GLuint name) {
    const auto program = shadow.programs.find(name);
    return program == shadow.programs.end() ? nullptr : &program->second;
}

// Without a newline, find gives npos and substr returns the whole text.
std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

void Add(json& row, const std::string& reason) {
    row["problems"].push_back({{"reason", reason}});
}

// Only the log's first line goes in here, as every later use or draw with the program repeats this
// reason; the row of the glLinkProgram call carries the whole log.
std::string NotLinked(GLuint name, const ProgramShadow& program) {
    std::string reason = "program " + std::to_string(name) + ", which did not link";
    if (!program.linkedAt.empty())
        reason += " (" + program.linkedAt + ")";
    if (!program.log.empty())
        reason += ": " + FirstLine(program.log);
    return reason;
}

// The program in use must be linked: what a draw or a uniform set finds wrong with it.
bool UsableProgram(json& row, const Shadow& shadow, GLuint program, const char* what) {
    if (program == 0) {
        Add(row,
            std::string(what) + " with no program in use: no Shader::Bind (glUseProgram) came before it");
        return false;
    }
    // Only a link that was seen to fail counts against the program. One the shadow does not know,
    // or has not seen linked, passes.
    const ProgramShadow* known = Program(shadow, program);
    if (known != nullptr && known->linkTried && !known->linked) {
        Add(row, std::string(what) + " with " + NotLinked(program, *known));
        return false;
    }
    return true;
}

// Reports a set at location -1 and leaves other locations alone. The call carries a location and
// no name, so the names are recovered from the program's earlier glGetUniformLocation answers.
void UniformProblems(json& row, const Shadow& shadow) {
    const json& state = row["state"];
    const auto program = state["program"].get<GLuint>();
    if (!UsableProgram(row, shadow, program, "sets a uniform"))
        return;
    const json& location = row["arguments"][0]["value"];
    if (location != -1)
        return;
    std::string asked;
    if (const ProgramShadow* known = Program(shadow, program)) {
        // Each name that was answered -1 since the last link is listed, because the row cannot
        // tell which of them this call meant.
        for (const auto& [name, answer] : known->asked) {
            if (answer == -1)
                asked += (asked.empty() ? "" : ", ") + Quoted(name);
        }
    }
    std::string active;
    const json& uniforms = state["programs"][std::to_string(program)]["uniforms"];
    for (auto uniform = uniforms.begin(); uniform != uniforms.end(); ++uniform)
        active +=
            (active.empty() ? "" : ", ") + uniform.key() + " (" + TypeName(uniform.value()["type"]) + ")";
    Add(row, "sets the uniform at location -1, which GL ignores: program " + std::to_string(program) +
                 " has no active uniform " + (asked.empty() ? "of the name asked" : asked) +
                 "; its active uniforms: " + (active.empty() ? "none" : active));
}

// Reads up to `count` values of T and stops at the first that does not fit whole. With 10 bytes,
// offset 4 and a 4-byte T, the first value ends at byte 8 and is read; the second would end at 12,
// so one value comes back.
template <typename T>
std::vector<long long> Read(const std::string& bytes, std::size_t offset, std::size_t count) {
    std::vector<long long> values;
    for (std::size_t i = 0; i < count && offset + (i + 1) * sizeof(T) <= bytes.size(); ++i) {
        T value;
        // Copied rather than read through a cast pointer, because the offset need not be aligned
        // for T.
        std::memcpy(&value, bytes.data() + offset + i * sizeof(T), sizeof(T));
        values.push_back(static_cast<long long>(value));
    }
    return values;
}

std::vector<long long> Indices(const std::string& bytes, GLenum type, std::size_t offset, std::size_t count) {
    switch (type) {
    case GL_UNSIGNED_BYTE:
        return Read<std::uint8_t>(bytes, offset, count);
    case GL_UNSIGNED_SHORT:
        return Read<std::uint16_t>(bytes, offset, count);
    case GL_UNSIGNED_INT:
        return Read<std::uint32_t>(bytes, offset, count);
    }
    // A type that is no index type gives no indices, so the draw then counts as reading no
    // vertices.
    return {};
}

// One component at byte `at`, as a JSON number, or null for a type not listed. The caller must
// have checked that the component lies inside `bytes`: nothing is checked here, and front() on an
// empty Read would be undefined. DrawProblems tests the whole attribute before it asks for its
// parts.
json Component(const std::string& bytes, std::size_t at, GLenum type) {
    switch (type) {
    case GL_FLOAT: {
        float value;
        std::memcpy(&value, bytes.data() + at, sizeof value);
        return value;
    }
    case GL_UNSIGNED_BYTE:
        // The casts settle the sign whatever plain char is: the byte 0xFF is 255 here and -1 as
        // GL_BYTE.
        return static_cast<unsigned char>(bytes[at]);
    case GL_BYTE:
        return static_cast<signed char>(bytes[at]);
    case GL_UNSIGNED_SHORT:
        return Read<std::uint16_t>(bytes, at, 1).front();
    case GL_SHORT:
        return Read<std::int16_t>(bytes, at, 1).front();
    case GL_UNSIGNED_INT:
        return Read<std::uint32_t>(bytes, at, 1).front();
    case GL_INT:
        return Read<std::int32_t>(bytes, at, 1).front();
    }
    return nullptr;
}

// Indexed by the bytes per index, less one. No index type has three bytes, so that place is empty
// and DrawProblems tests for it.
const char* kIndexTypes[] = {"GL_UNSIGNED_BYTE", "GL_UNSIGNED_SHORT", "", "GL_UNSIGNED_INT"};

// Adds the draw's findings and, if it gets to the end, "reads". The two early returns, for no
// vertex array and no element buffer, leave the row without "reads", as there is nothing to follow
// from there.
void DrawProblems(json& row, const Shadow& shadow) {
    const json& state = row["state"];
    const std::string call = row["call"];
    const bool elements = call == "glDrawElements";
    json reads = json::object();
    const auto program = state["program"].get<GLuint>();
    // Kept rather than returned on: with an unusable program the inputs cannot be compared, but
    // the indices and buffer ranges still can.
    const bool usable = UsableProgram(row, shadow, program, "draws");
    const auto vertexArray = state["vertexArray"].get<GLuint>();
    if (vertexArray == 0) {
        Add(row, "draws with no vertex array bound: no VertexArray::Bind (glBindVertexArray) came before it");
        return;
    }
    const json& array = state["vertexArrays"][std::to_string(vertexArray)];

    // Which vertices it reads.
    std::vector<long long> vertices;
    // A negative count becomes 0 before the cast; as a size_t it would be enormous.
    const auto count = static_cast<std::size_t>(std::max(0, Argument(row, "count").get<int>()));
    if (elements) {
        const auto buffer = array["elementBuffer"].get<GLuint>();
        const GLenum type = EnumOf(Argument(row, "type"));
        const int size = GlTypeBytes(type);
        // With an element buffer bound, GL takes the `indices` pointer as a byte offset into that
        // buffer.
        const auto offset = static_cast<std::size_t>(Argument(row, "indices").get<std::uintptr_t>());
        const auto bytes = shadow.buffers.find(buffer);
        if (buffer == 0 || bytes == shadow.buffers.end()) {
            Add(row, "draws indices with no element buffer in vertex array " + std::to_string(vertexArray) +
                         ": no IndexBuffer was bound while it was");
            return;
        }
        const std::size_t held = bytes->second.size();
        // The end of the range read, counted from the buffer's start. Six GL_UNSIGNED_INT indices
        // at offset 8 need 8 + 6 x 4 = 32 bytes.
        const std::size_t needed = offset + count * static_cast<std::size_t>(size);
        const std::string what = std::to_string(count) + " indices of " +
                                 (GlEnumName(type) ? GlEnumName(type) : std::to_string(type)) + " (" +
                                 std::to_string(count) + " x " + std::to_string(size) + " bytes)";
        // Too few bytes is a read past the end. Too many may mean a wrong type: six
        // GL_UNSIGNED_BYTE indices need 6 bytes, and if the buffer holds 24, then 24 / 6 = 4
        // points to GL_UNSIGNED_INT. A buffer of 18 gives 3 and no report. The test count > 0 must
        // come before the division, and a size of 0 skips both cases.
        if (size > 0 && needed > held) {
            Add(row, "reads " + what + " from element buffer " + std::to_string(buffer) + ", which holds " +
                         std::to_string(held) + " bytes: it reads past the end");
        } else if (size > 0 && needed < held && count > 0 && held % count == 0 && held / count <= 4 &&
                   held / count != static_cast<std::size_t>(size) &&
                   kIndexTypes[held / count - 1][0] != '\0') {
            Add(row, "reads " + what + " from element buffer " + std::to_string(buffer) + ", which holds " +
                         std::to_string(held) + " bytes: " + std::to_string(count) + " indices fill it as " +
                         kIndexTypes[held / count - 1] + ", so the index type looks wrong");
        }
        // After a read past the end these are just the indices that fit, and the attribute checks
        // go on with them.
        vertices = Indices(bytes->second, type, offset, count);
        reads["indices"] = {{"buffer", buffer}, {"type", type}, {"values", vertices}};
    } else {
        const auto first = static_cast<long long>(Argument(row, "first").get<int>());
        for (std::size_t i = 0; i < count; ++i)
            vertices.push_back(first + static_cast<long long>(i));
    }
    // -1 stands for no vertices at all, and the attribute loop skips on it.
    const long long last = vertices.empty() ? -1 : *std::max_element(vertices.begin(), vertices.end());

    // What each enabled attribute gives, against the shader input it feeds.
    const json& attributes = array["attributes"];
    // An unusable program gives an empty object, so the loop below adds nothing about inputs.
    // Either arm yields a temporary, which the const reference keeps alive to the end of the
    // function.
    const json& inputs =
        usable ? state["programs"][std::to_string(program)]["attributes"] : json(json::object());
    json fed = json::array();
    for (auto input = inputs.begin(); input != inputs.end(); ++input) {
        const std::string location = std::to_string(input.value()["location"].get<int>());
        const std::string type = TypeName(input.value()["type"]);
        const std::string shown =
            "the shader input " + input.key() + " (" + type + ", location " + location + ")";
        // Attributes are keyed by location as text. The contains test comes first because indexing
        // a const object with a missing key is undefined.
        if (!attributes.contains(location) || !attributes[location]["enabled"].get<bool>()) {
            Add(row, shown + " is fed by no enabled attribute: it reads a constant for every vertex");
            continue;
        }
        const json& attribute = attributes[location];
        const GLenum inputType = GlEnumValue(type);
        const int wanted = GlslComponents(inputType);
        // An attribute holds at most four components, so wider inputs are not compared, nor are
        // types whose component count is unknown.
        if (wanted > 0 && wanted <= 4 && attribute["size"].get<int>() != wanted)
            Add(row, "attribute " + location + " gives " + attribute["size"].dump() +
                         " components a vertex, but " + shown + " takes " + std::to_string(wanted));
        const bool integerInput = GlslIntegerType(inputType);
        const bool floatAttribute = attribute["type"] == "GL_FLOAT";
        // Equal flags mean the kinds differ: both true is an integer input fed GL_FLOAT, both
        // false a float input fed another type.
        if (integerInput == floatAttribute)
            Add(row, "attribute " + location + " gives " + TypeName(attribute["type"]) + " components, but " +
                         shown + " takes " + (integerInput ? "integers" : "floats"));
    }
    for (auto attribute = attributes.begin(); attribute != attributes.end(); ++attribute) {
        const json& a = attribute.value();
        if (!a["enabled"].get<bool>())
            continue;
        const auto buffer = a["buffer"].get<GLuint>();
        const auto bytes = shadow.buffers.find(buffer);
        const GLenum type = a["type"].is_string() ? GlEnumValue(a["type"].get<std::string>()) : 0;
        const auto size = static_cast<std::size_t>(a["size"].get<int>());
        const std::size_t component = static_cast<std::size_t>(GlTypeBytes(type));
        // A stride of 0 means tightly packed to GL, so three floats step by 12 bytes.
        const std::size_t stride =
            a["stride"].get<std::size_t>() ? a["stride"].get<std::size_t>() : size * component;
        const auto offset = a["offset"].get<std::size_t>();
        // Without known bytes, a known component size or a vertex to read, no range can be worked
        // out, and the attribute is left out of "reads".
        if (bytes == shadow.buffers.end() || component == 0 || last < 0)
            continue;
        json values = json::array();
        for (const long long vertex : vertices) {
            const std::size_t at = offset + static_cast<std::size_t>(vertex) * stride;
            // A vertex that does not fit whole gets null in its place, so the values stay in step
            // with the draw's vertices.
            if (at + size * component > bytes->second.size()) {
                values.push_back(nullptr);
                continue;
            }
            json v = json::array();
            for (std::size_t c = 0; c < size; ++c)
                v.push_back(Component(bytes->second, at + c * component, type));
            values.push_back(std::move(v));
        }
        // The highest vertex reaches furthest, so testing it covers the rest. With offset 12,
        // stride 24, three floats and last vertex 3, the end is 12 + 72 + 12 = 96: a 96-byte
        // buffer is enough, a 95-byte one is not.
        const std::size_t end = offset + static_cast<std::size_t>(last) * stride + size * component;
        if (end > bytes->second.size())
            Add(row, "attribute " + attribute.key() + " reads vertex " + std::to_string(last) +
                         " up to byte " + std::to_string(end) + " of buffer " + std::to_string(buffer) +
                         ", which holds " + std::to_string(bytes->second.size()) +
                         " bytes: it reads past the end (stride " + std::to_string(stride) + ", " +
                         std::to_string(size) + " components)");
        fed.push_back(
            {{"attribute", std::stoi(attribute.key())}, {"buffer", buffer}, {"values", std::move(values)}});
    }
    reads["vertices"] = std::move(fed);
    row["reads"] = std::move(reads);
}

} // namespace

// Must run after Shadow::Follow has taken in the same call, since compile and link results are
// read from the shadow. Calls without a branch here get no findings.
void FindProblems(json& row, const Shadow& shadow) {
    row["problems"] = json::array();
    const std::string call = row["call"];
    if (call == "glCompileShader") {
        const auto shader = shadow.shaders.find(Argument(row, "shader").get<GLuint>());
        if (shader != shadow.shaders.end() && shader->second.compileTried && !shader->second.compiled)
            Add(row, std::string("the ") + StageName(shader->second.type) + " stage does not compile:\n" +
                         StageLog(shader->second));
    } else if (call == "glAttachShader") {
        if (Argument(row, "shader") == 0) {
            std::string reason =
                "attaches shader 0, which is no shader: CompileStage gives 0 for a stage that "
                "did not compile";
            // A copy of the latest stage that failed, so it can still be named after its shader
            // was deleted. It is left out if no failure has been seen.
            const ShaderShadow& failed = shadow.lastFailedStage;
            if (failed.compileTried)
                reason += std::string(" (the ") + StageName(failed.type) + " stage" +
                          (failed.compiledAt.empty() ? "" : ", " + failed.compiledAt) + ")";
            Add(row, reason);
        }
    } else if (call == "glLinkProgram") {
        const auto name = Argument(row, "program").get<GLuint>();
        const ProgramShadow* program = Program(shadow, name);
        if (program != nullptr && program->linkTried && !program->linked)
            Add(row, "program " + std::to_string(name) + " does not link" +
                         (program->log.empty() ? std::string() : ":\n" + program->log));
    } else if (call == "glUseProgram") {
        const auto name = Argument(row, "program").get<GLuint>();
        const ProgramShadow* program = Program(shadow, name);
        // Using program 0 only unbinds, so it is no problem in itself.
        if (name != 0 && program != nullptr && program->linkTried && !program->linked)
            Add(row, "uses " + NotLinked(name, *program));
    } else if (call.rfind("glUniform", 0) == 0) {
        UniformProblems(row, shadow);
    } else if (call == "glDrawElements" || call == "glDrawArrays") {
        DrawProblems(row, shadow);
    }
    // The key stays only when there is something in it, so its presence alone marks a row with
    // problems.
    if (row["problems"].empty())
        row.erase("problems");
}
