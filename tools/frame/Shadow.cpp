/*
 * Keeps a running copy of what the traced calls did to GL's objects and notes which row last set
 * each piece of state. Shadow::Follow takes one row at a time, finds its values by name through
 * Argument, and updates the maps for that call. Where a call acts on whatever is bound or in use,
 * or its outcome is not in the row, Follow asks GL, so it has to run before the program's next GL
 * call. The Origin stored with each change later lets a problem name the call behind it.
 */
#include "Shadow.h"

#include "GlNames.h"

using nlohmann::json;

// The reference points into the row, so it lives no longer than the row does; only the null result
// is static.
const json& Argument(const json& row, const char* name) {
    static const json kNone;
    for (const json& argument : row["arguments"]) {
        if (argument.value("name", "") == name)
            return argument["value"];
    }
    return kNone;
}

// A place is added only when there is one, so an origin with just a row reads "set-up #8".
std::string Origin::Text(const std::string& unknown) const {
    if (!Known())
        return unknown;
    return place.empty() ? row : row + " (" + place + ")";
}

const char* StageName(GLenum type) {
    return type == GL_VERTEX_SHADER ? "vertex" : type == GL_FRAGMENT_SHADER ? "fragment" : "other";
}

namespace {

// Anything that is not a number, a null argument for one, becomes 0, which GL never gives to an
// object.
GLuint Name(const json& value) {
    return value.is_number() ? value.get<GLuint>() : 0;
}

// glGetIntegerv wants the name of the binding, not of the target. Only the element array target is
// told apart, so callers are expected to pass that or GL_ARRAY_BUFFER.
GLenum BindingOf(GLenum target) {
    return target == GL_ELEMENT_ARRAY_BUFFER ? GL_ELEMENT_ARRAY_BUFFER_BINDING : GL_ARRAY_BUFFER_BINDING;
}

// An object's info log: `length` is glGetShaderiv or glGetProgramiv, `read`
// glGetShaderInfoLog or glGetProgramInfoLog.
template <typename Length, typename Read> std::string InfoLog(GLuint name, Length length, Read read) {
    // GL counts the closing null in this length: a log of 10 characters gives 11, and 0 means no
    // log.
    GLint size = 0;
    length(name, GL_INFO_LOG_LENGTH, &size);
    std::string log(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        read(name, size, nullptr, log.data());
    // Going through c_str cuts the string at the first null, so the closing one is not kept as a
    // character.
    return log.c_str();
}

// The calls that set the state of the stages after the vertex stage.
bool IsFixedStageSetter(const std::string& call) {
    // Whole names are compared, so a relative such as glBlendFuncSeparate does not match.
    for (const char* setter : {"glViewport", "glScissor", "glBlendFunc", "glColorMask", "glCullFace",
                               "glFrontFace", "glDepthFunc", "glDepthMask", "glClearColor"}) {
        if (call == setter)
            return true;
    }
    return false;
}

} // namespace

void Shadow::Follow(const json& row, const Origin& at, GLenum error) {
    const std::string call = row["call"];
    // Counted before the error test, so failed calls take a number too and the counts stored below
    // keep the true order of calls.
    ++followed;
    if (error != GL_NO_ERROR) {
        // GL keeps the former program when this fails, so programUsed stays and the failure is
        // noted beside it, for a later problem to point at.
        if (call == "glUseProgram") {
            programUseFailed = at;
            programUseFailedName = Name(Argument(row, "program"));
        }
        return;
    }
    if (call == "glCreateShader") {
        shaders[Name(row["result"]["value"])].type = static_cast<GLenum>(Argument(row, "type").get<int>());
    } else if (call == "glShaderSource") {
        shaders[Name(Argument(row, "shader"))].source = Argument(row, "string").get<std::string>();
    } else if (call == "glCompileShader") {
        const GLuint name = Name(Argument(row, "shader"));
        // Tested first because operator[] below would otherwise create an entry for a shader never
        // followed.
        if (shaders.count(name) == 0)
            return;
        ShaderShadow& shader = shaders[name];
        GLint compiled = GL_FALSE;
        glGetShaderiv(name, GL_COMPILE_STATUS, &compiled);
        shader.compileTried = true;
        shader.compiled = compiled != GL_FALSE;
        shader.log = InfoLog(name, glGetShaderiv, glGetShaderInfoLog);
        shader.compiledAt = at.row;
        shader.compile = at;
        // A full copy, so its type, log and row survive the glDeleteShader that often follows a
        // failed compile.
        if (!shader.compiled)
            lastFailedStage = shader;
    } else if (call == "glDeleteShader") {
        shaders.erase(Name(Argument(row, "shader")));
    } else if (call == "glCreateProgram") {
        // Assigning an empty shadow clears whatever an earlier program of the same name left.
        programs[Name(row["result"]["value"])] = {};
    } else if (call == "glAttachShader") {
        const auto shader = shaders.find(Name(Argument(row, "shader")));
        const auto program = programs.find(Name(Argument(row, "program")));
        // The program gets its own copy of the stage as it stands now, so erasing the shader later
        // does not touch it; a later compile of that shader does not reach this copy either.
        if (shader != shaders.end() && program != programs.end())
            program->second.stages.push_back(shader->second);
    } else if (call == "glLinkProgram") {
        const GLuint name = Name(Argument(row, "program"));
        const auto program = programs.find(name);
        if (program == programs.end())
            return;
        GLint linked = GL_FALSE;
        glGetProgramiv(name, GL_LINK_STATUS, &linked);
        program->second.linkTried = true;
        program->second.linked = linked != GL_FALSE;
        program->second.log = InfoLog(name, glGetProgramiv, glGetProgramInfoLog);
        program->second.linkedAt = at.row;
        program->second.link = at;
        // A link can give uniforms new locations and resets their values, so answers and setters
        // from before it no longer hold.
        program->second.asked.clear();
        program->second.set.clear();
    } else if (call == "glDeleteProgram") {
        programs.erase(Name(Argument(row, "program")));
    } else if (call == "glUseProgram") {
        programUsed = at;
        // A success ends any earlier failure, so programUseFailed is known only when the failure
        // came after the last glUseProgram that worked.
        programUseFailed = {};
        programUseFailedName = 0;
    } else if (call == "glGetUniformLocation") {
        const auto program = programs.find(Name(Argument(row, "program")));
        const json& name = Argument(row, "name");
        // Answers of -1 are kept as well: UniformProblems needs them to name what was asked in
        // vain.
        if (program != programs.end() && name.is_string())
            program->second.asked[name.get<std::string>()] = row["result"]["value"].get<GLint>();
    } else if (call.rfind("glUniform", 0) == 0) {
        // These calls do not name their program, so GL is asked which one is in use.
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        const auto program = programs.find(static_cast<GLuint>(current));
        const json& location = Argument(row, "location");
        // GL ignores location -1, so nothing was set and no setter is noted.
        if (program != programs.end() && location.is_number() && location.get<GLint>() >= 0)
            program->second.set[location.get<GLint>()] = at;
    } else if (call == "glGenBuffers") {
        for (const json& name : Argument(row, "buffers")) {
            buffers[Name(name)] = {};
            // GL may hand out a deleted name again; without this the new buffer would still count
            // as deleted.
            deletedBuffers.erase(Name(name));
        }
    } else if (call == "glDeleteBuffers") {
        // GL takes a deleted buffer out of the bound vertex array's attributes.
        GLint bound = 0;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
        const auto array = vertexArrays.find(static_cast<GLuint>(bound));
        for (const json& name : Argument(row, "buffers")) {
            // Nothing erased means a name the shadow does not hold, such as 0 or one listed twice,
            // so no deletion is noted for it.
            if (buffers.erase(Name(name)) == 0)
                continue;
            deletedBuffers[Name(name)] = at;
            if (array == vertexArrays.end())
                continue;
            // Only the bound array is marked, as others keep their attachment. If attributes 0 and
            // 1 took buffers 3 and 2, deleting 3 marks attribute 0 alone.
            for (auto& [index, attribute] : array->second.attributes) {
                if (attribute.pointerBuffer == Name(name))
                    attribute.bufferDeleted = at;
            }
        }
    } else if (call == "glBindBuffer") {
        const auto target = static_cast<GLenum>(Argument(row, "target").get<int>());
        bufferBound[target] = at;
        GLint bound = 0;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
        const auto array = vertexArrays.find(static_cast<GLuint>(bound));
        // The element buffer binding belongs to the bound vertex array, while GL_ARRAY_BUFFER does
        // not, so only the former is noted on the array.
        if (target == GL_ELEMENT_ARRAY_BUFFER && array != vertexArrays.end())
            array->second.elementBuffer = at;
    } else if (call == "glBufferData" || call == "glBufferSubData") {
        GLint bound = 0;
        glGetIntegerv(BindingOf(static_cast<GLenum>(Argument(row, "target").get<int>())), &bound);
        if (bound == 0)
            return;
        const json& data = Argument(row, "data");
        const auto size = static_cast<std::size_t>(Argument(row, "size").get<long long>());
        // Without binary data, as when storage is reserved with null, zeros fill the size so that
        // the length is still right: size 48 gives 48 zero bytes.
        std::string bytes = data.is_binary() ? std::string(data.get_binary().begin(), data.get_binary().end())
                                             : std::string(size, '\0');
        BufferShadow& buffer = buffers[static_cast<GLuint>(bound)];
        if (call == "glBufferData") {
            buffer.bytes = std::move(bytes);
            buffer.sized = at;
        } else {
            const auto offset = static_cast<std::size_t>(Argument(row, "offset").get<long long>());
            // Only a write that fits is taken, so the stored size never changes here. In a buffer
            // of 48 bytes, 32 bytes at offset 16 fit exactly, while 40 would end at 56 and are
            // left out.
            if (offset + bytes.size() <= buffer.bytes.size())
                buffer.bytes.replace(offset, bytes.size(), bytes);
        }
    } else if (call == "glGenVertexArrays") {
        for (const json& name : Argument(row, "arrays")) {
            vertexArrays[Name(name)] = {};
            vertexArrayStates[Name(name)] = json::object();
        }
    } else if (call == "glDeleteVertexArrays") {
        for (const json& name : Argument(row, "arrays")) {
            vertexArrays.erase(Name(name));
            vertexArrayStates.erase(Name(name));
        }
    } else if (call == "glBindVertexArray") {
        vertexArrayBound = at;
    } else if (call == "glVertexAttribPointer" || call == "glEnableVertexAttribArray" ||
               call == "glDisableVertexAttribArray") {
        GLint bound = 0;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
        const auto array = vertexArrays.find(static_cast<GLuint>(bound));
        // With no vertex array bound, or one not followed, there is nothing to note the attribute
        // on.
        if (array == vertexArrays.end())
            return;
        AttributeShadow& attribute = array->second.attributes[Argument(row, "index").get<GLuint>()];
        if (call == "glVertexAttribPointer") {
            attribute.pointer = at;
            GLint buffer = 0;
            glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
            // The attribute keeps the buffer bound at this moment; binding another to
            // GL_ARRAY_BUFFER later does not change it.
            attribute.pointerBuffer = static_cast<GLuint>(buffer);
            // The new pointer replaces the one that lost its buffer, so the old deletion no longer
            // applies.
            attribute.bufferDeleted = {};
        } else {
            attribute.enabled = at;
        }
    } else if (call == "glEnable" || call == "glDisable") {
        // Enable and disable share one entry, so it names whichever came last, not whether the
        // capability is on.
        capabilities[static_cast<GLenum>(Argument(row, "cap").get<int>())] = at;
    } else if (call == "glClear") {
        lastClear = at;
        lastClearMask = Argument(row, "mask").get<GLbitfield>();
        // A clear of colour alone leaves the depth origin and count as they were.
        if ((lastClearMask & GL_DEPTH_BUFFER_BIT) != 0) {
            depthClear = at;
            depthClearedAt = followed;
        }
    } else if (call == "glDrawElements" || call == "glDrawArrays") {
        // The latest draw moves down before it is overwritten. With draws numbered 42 and 45 and a
        // depth clear at 44, previousDrawAt 42 lies before depthClearedAt 44, so the clear came
        // between them.
        previousDraw = lastDraw;
        previousDrawAt = lastDrawAt;
        lastDraw = at;
        lastDrawAt = followed;
    } else if (IsFixedStageSetter(call)) {
        // Keyed by the call's name, so a later call of the same setter replaces the earlier
        // origin.
        setters[call] = at;
    }
}
