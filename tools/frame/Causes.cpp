/*
 * Turns a recorded call that raised a GL error into one sentence saying why. ErrorCause takes the
 * error code from the row and hands the row to CauseOf, which picks the checks by the call's name
 * and returns the first condition that holds, or an empty string when none does; the empty string
 * makes ErrorCause fall back to the error's general meaning. The checks draw on the row's
 * arguments and state, on the shadow's memory of earlier calls, and on GL itself through glGet and
 * glIs queries. Those queries need the context current and GL's state still as the failed call
 * left it.
 */
#include "Causes.h"

#include "GlNames.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using nlohmann::json;

namespace {

// What each error means, GL's own definition: true of every call that raises it.
std::string ErrorMeaning(GLenum error) {
    // These texts are the fallback of ErrorCause, used when no checked condition holds, so they
    // must stay true whatever the call was.
    switch (error) {
    case GL_INVALID_ENUM:
        return "an enum argument is not one this call takes";
    case GL_INVALID_VALUE:
        return "a number argument is out of the range this call takes";
    case GL_INVALID_OPERATION:
        return "the call is not allowed in the state GL is in";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        return "the framebuffer it draws to or reads from is not complete";
    case GL_OUT_OF_MEMORY:
        return "GL ran out of memory; the state of GL is now undefined";
    }
    return "GL gave no meaning for it";
}

// An enum without a known name is written as its decimal number, so a wrong argument still shows
// in the sentence instead of vanishing.
std::string EnumText(GLenum value) {
    const char* name = GlEnumName(value);
    return name ? name : std::to_string(value);
}

// Gives 0 for an argument that is not a number. 0 is also GL_POINTS, so a draw whose mode is not a
// number passes the mode check in DrawCause rather than being blamed for it.
GLenum EnumArgument(const json& row, const char* name) {
    const json& value = Argument(row, name);
    return value.is_number() ? value.get<GLenum>() : 0;
}

// Reads into long long so that sums such as offset plus size do not overflow a 32-bit int. An
// argument that is not a number gives 0, which passes the tests for negative values.
long long IntArgument(const json& row, const char* name) {
    const json& value = Argument(row, name);
    return value.is_number() ? value.get<long long>() : 0;
}

bool OneOf(GLenum value, std::initializer_list<GLenum> allowed) {
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// The pointer leads into the shadow's own map, so it must not outlive that entry. A null result
// means the shadow knows nothing of the program, and callers then say nothing about its link.
const ProgramShadow* ProgramOf(const Shadow& shadow, GLuint name) {
    const auto program = shadow.programs.find(name);
    return program == shadow.programs.end() ? nullptr : &program->second;
}

// Why `name` is no object of `kind` ("program", "shader"): "" when it is one.
std::string NotAnObject(GLuint name, bool isKind, bool isOther, const char* kind, const char* other) {
    if (isKind)
        return "";
    // Programs and shaders share one set of names in GL, so a name can be valid and still be of
    // the wrong kind. Passing shader 4 as a program gives "4 is a shader, not a program", which
    // helps more than calling the name unknown.
    if (isOther)
        return std::to_string(name) + " is a " + other + ", not a " + kind;
    return std::to_string(name) + " is no " + kind + " name GL gave" +
           (name == 0 ? std::string(" (0 names none)") : std::string());
}

// The argument must be a number here, since get throws on any other JSON type but booleans. The
// glIs queries raise no GL error of their own, so asking them leaves the error state alone.
std::string ProgramObjectCause(const json& row) {
    const auto name = Argument(row, "program").get<GLuint>();
    return NotAnObject(name, glIsProgram(name) != GL_FALSE, glIsShader(name) != GL_FALSE, "program",
                       "shader");
}

std::string ShaderObjectCause(const json& row) {
    const auto name = Argument(row, "shader").get<GLuint>();
    return NotAnObject(name, glIsShader(name) != GL_FALSE, glIsProgram(name) != GL_FALSE, "shader",
                       "program");
}

std::string BufferBindingCause(const Shadow& shadow, GLenum target) {
    GLint bound = 0;
    glGetIntegerv(target == GL_ELEMENT_ARRAY_BUFFER ? GL_ELEMENT_ARRAY_BUFFER_BINDING
                                                    : GL_ARRAY_BUFFER_BINDING,
                  &bound);
    if (bound != 0)
        return "";
    // Reached only when the binding asked for is 0. The shadow then separates two cases for the
    // reader: the target was never bound, or its last glBindBuffer, whose place is named, left it
    // at 0.
    const auto made = shadow.bufferBound.find(target);
    return "no buffer is bound to " + EnumText(target) +
           (made == shadow.bufferBound.end()
                ? std::string(": no glBindBuffer of it came before")
                : ": the last glBindBuffer of it, " + made->second.Text() + ", bound 0");
}

// Callers must have found the binding to be 0 first: this does not look at it again, and only
// words the reason from what the shadow remembers.
std::string NoVertexArrayCause(const Shadow& shadow) {
    return "no vertex array is bound, and the core profile takes vertex state only into one: " +
           (shadow.vertexArrayBound.Known()
                ? "the last glBindVertexArray, " + shadow.vertexArrayBound.Text() + ", bound 0"
                : std::string("no glBindVertexArray came before"));
}

// Attributes are numbered from 0, so the limit itself is already out of range: with
// GL_MAX_VERTEX_ATTRIBS at 16, index 16 fails and the sentence names 15 as the last.
std::string VertexAttributeIndexCause(const json& row) {
    GLint most = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &most);
    const long long index = IntArgument(row, "index");
    if (index >= most)
        return "index " + std::to_string(index) + " is past the last attribute, " + std::to_string(most - 1);
    return "";
}

// A uniform setter's kind: float, int or unsigned, its components, and whether
// it sets matrices.
struct Setter {
    char kind = 'f';
    int components = 0;
    bool matrix = false;
};

// Reads the shape out of the call's name, which must begin with glUniform. "glUniform2ui" leaves
// "2ui": 2 components of kind 'u'. "glUniformMatrix4fv" leaves "4fv" after "Matrix" is cut: 4 is
// squared to 16 components, of kind 'f'.
Setter SetterOf(const std::string& call) {
    Setter setter;
    const std::string rest = call.substr(std::string("glUniform").size());
    setter.matrix = rest.rfind("Matrix", 0) == 0;
    const std::string shape = setter.matrix ? rest.substr(6) : rest;
    // A name whose shape does not begin with a digit from 1 to 4 keeps 0 components.
    if (!shape.empty() && shape[0] >= '1' && shape[0] <= '4')
        setter.components = shape[0] - '0';
    if (setter.matrix)
        setter.components *= setter.components;
    // "ui" is tested as a pair; otherwise the one letter after the digit is the kind, and a
    // trailing "v" plays no part, so glUniform3f and glUniform3fv give the same Setter.
    if (shape.size() > 1)
        setter.kind = shape.compare(1, 2, "ui") == 0 ? 'u' : shape[1];
    return setter;
}

// Words the setter for a sentence: 3 components of kind 'i' give "3 ints", while a single one
// loses the plural's last letter, as in "1 float".
std::string SetterName(const Setter& setter) {
    const char* kinds = setter.kind == 'i' ? "ints" : setter.kind == 'u' ? "unsigned ints" : "floats";
    if (setter.matrix)
        return "a matrix of " + std::to_string(setter.components) + " floats";
    return std::to_string(setter.components) + " " +
           (setter.components == 1 ? std::string(kinds).substr(0, std::string(kinds).size() - 1)
                                   : std::string(kinds));
}

// Whether a setter of `setter`'s shape may set a uniform of `type` (GL 3.3's
// rules: the size must match; floats set float and bool types, ints set int,
// bool and sampler types, unsigned ints unsigned and bool types).
bool SetterFits(const Setter& setter, GLenum type) {
    // Matrices are separated before sizes are compared, because equal component counts alone would
    // not tell them from vectors: a 2 by 2 matrix has 4 components, as a vec4 has.
    const bool matrixType = OneOf(type, {GL_FLOAT_MAT2, GL_FLOAT_MAT3, GL_FLOAT_MAT4});
    if (setter.matrix != matrixType)
        return false;
    // A sampler is set through one int, the number of its texture unit, so it counts as 1
    // component. glUniform1f on a GL_SAMPLER_2D therefore passes the size test and fails on the
    // kind, which must be 'i'.
    const bool sampler = type == GL_SAMPLER_2D;
    const int components = sampler ? 1 : GlslComponents(type);
    if (components != setter.components)
        return false;
    const bool boolean = type == GL_BOOL;
    if (sampler)
        return setter.kind == 'i';
    // Must come before the integer and float tests: a bool takes any of the three kinds once the
    // size matches.
    if (boolean)
        return true;
    if (GlslIntegerType(type)) {
        const bool unsignedType =
            OneOf(type, {GL_UNSIGNED_INT, GL_UNSIGNED_INT_VEC2, GL_UNSIGNED_INT_VEC3, GL_UNSIGNED_INT_VEC4});
        return setter.kind == (unsignedType ? 'u' : 'i');
    }
    return setter.kind == 'f';
}

// Checks run from the outside in: a program in use, then the count, then the location, then the
// uniform's type. The later ones need the earlier ones, since a location means something only
// within the program in use.
std::string UniformCause(const json& row, const Shadow& shadow) {
    const json& state = row["state"];
    const auto program = state["program"].get<GLuint>();
    if (program == 0)
        return "no program is in use to hold the uniform: " + NoProgramCause(shadow);
    const long long location = IntArgument(row, "location");
    if (Argument(row, "count").is_number() && IntArgument(row, "count") < 0)
        return "count " + std::to_string(IntArgument(row, "count")) + " is negative";
    // GL silently ignores location -1, so it cannot be the cause of the error. The test comes
    // after the count's, because a negative count is an error of its own.
    if (location == -1)
        return "";
    // The state keys its programs by the number written as text, so program 3 is found under "3".
    const json& uniforms = state["programs"][std::to_string(program)]["uniforms"];
    const std::string call = row["call"];
    for (auto uniform = uniforms.begin(); uniform != uniforms.end(); ++uniform) {
        if (uniform.value()["location"] != location)
            continue;
        // A type that GlEnumValue turns into 0 cannot be judged, and the test below then skips the
        // fit rather than report a mismatch it cannot prove.
        const GLenum type = GlEnumValue(
            uniform.value()["type"].is_string() ? uniform.value()["type"].get<std::string>() : std::string());
        const Setter setter = SetterOf(call);
        if (type != 0 && !SetterFits(setter, type))
            return call + " sets " + SetterName(setter) + ", but " + uniform.key() + " (location " +
                   std::to_string(location) + " of program " + std::to_string(program) + ") is a " +
                   EnumText(type) + ": the setter must match the uniform's type and size";
        if (Argument(row, "count").is_number() && IntArgument(row, "count") > 1)
            return "count " + std::to_string(IntArgument(row, "count")) + " sets more than one, but " +
                   uniform.key() + " is no array";
        return "";
    }
    // Only reached when the loop found no uniform at this location, as happens when a location
    // from one program is used while another is current.
    return "location " + std::to_string(location) + " is no uniform's location in program " +
           std::to_string(program) + " (which hands out its locations at its link)";
}

// The arguments are checked first, then the program and the vertex array. Only the first cause
// found is reported, so the order decides which one a draw with several gets.
std::string DrawCause(const json& row, const Shadow& shadow) {
    const std::string call = row["call"];
    const GLenum mode = EnumArgument(row, "mode");
    if (!OneOf(mode, {GL_POINTS, GL_LINES, GL_LINE_LOOP, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP,
                      GL_TRIANGLE_FAN}))
        return "mode " + EnumText(mode) + " is no kind of primitive";
    if (IntArgument(row, "count") < 0)
        return "count " + std::to_string(IntArgument(row, "count")) + " is negative";
    if (call == "glDrawArrays" && IntArgument(row, "first") < 0)
        return "first " + std::to_string(IntArgument(row, "first")) + " is negative";
    if (call == "glDrawElements" &&
        !OneOf(EnumArgument(row, "type"), {GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, GL_UNSIGNED_INT}))
        return "type " + EnumText(EnumArgument(row, "type")) +
               " is no index type (GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT or GL_UNSIGNED_INT)";
    const json& state = row["state"];
    const auto program = state["program"].get<GLuint>();
    if (program != 0) {
        // A program can be in use and yet not linked, when a link tried after glUseProgram failed.
        // Both flags are needed: without linkTried, a program never linked would be described as a
        // failed link.
        const ProgramShadow* known = ProgramOf(shadow, program);
        if (known != nullptr && known->linkTried && !known->linked)
            return "the program in use is " + NotLinked(program, *known);
    }
    const auto vertexArray = state["vertexArray"].get<GLuint>();
    if (vertexArray == 0)
        return NoVertexArrayCause(shadow);
#ifdef __EMSCRIPTEN__
    // WebGL refuses what desktop GL leaves undefined.
    if (program == 0)
        return "no program is in use: " + NoProgramCause(shadow);
    // Lookup by the vertex array's number as text; the test for 0 above has already ruled out the
    // array that does not exist in the core profile.
    const json& array = state["vertexArrays"][std::to_string(vertexArray)];
    if (call == "glDrawElements" && array["elementBuffer"] == 0)
        return "vertex array " + std::to_string(vertexArray) + " has no element buffer";
    for (auto attribute = array["attributes"].begin(); attribute != array["attributes"].end(); ++attribute) {
        if (attribute.value()["enabled"] == true && attribute.value()["buffer"] == 0)
            return "attribute " + attribute.key() + " is enabled but has no buffer";
    }
    return "";
#else
    // On the desktop no further condition is looked for, and ErrorCause gives the error's general
    // meaning.
    return "";
#endif
}

std::string CauseOf(const json& row, const Shadow& shadow) {
    // Each branch returns, with an empty string when its call's checks all pass. A new call needs
    // a branch here, or its errors get only their general meaning.
    const std::string call = row["call"];
    if (call == "glUseProgram") {
        // Program 0 is a valid argument that leaves no program in use, so it returns before the
        // object check, which would call 0 a name GL never gave.
        const auto name = Argument(row, "program").get<GLuint>();
        if (name == 0)
            return "";
        std::string wrong = ProgramObjectCause(row);
        if (!wrong.empty())
            return wrong;
        const ProgramShadow* known = ProgramOf(shadow, name);
        if (known != nullptr && known->linkTried && !known->linked)
            return NotLinked(name, *known) + ", and only a linked program can be used";
        if (known != nullptr && !known->linkTried)
            return "program " + std::to_string(name) + " was never linked";
        return "";
    }
    // The prefix must sit at the very start, so glGetUniformLocation does not match and reaches
    // its own branch below.
    if (call.rfind("glUniform", 0) == 0)
        return UniformCause(row, shadow);
    if (call == "glDrawElements" || call == "glDrawArrays")
        return DrawCause(row, shadow);
    if (call == "glBindBuffer") {
        const GLenum target = EnumArgument(row, "target");
        if (!OneOf(target,
                   {GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_TRANSFORM_FEEDBACK_BUFFER, GL_UNIFORM_BUFFER,
                    GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, GL_PIXEL_PACK_BUFFER, GL_PIXEL_UNPACK_BUFFER}))
            return "target " + EnumText(target) + " is no buffer target";
        const auto buffer = Argument(row, "buffer").get<GLuint>();
        // Deleted names are looked up first because GL no longer knows them either: the next test
        // would say glGenBuffers never gave the name, and the place of the deletion would be lost.
        const auto deleted = shadow.deletedBuffers.find(buffer);
        if (deleted != shadow.deletedBuffers.end())
            return "buffer " + std::to_string(buffer) + " was deleted at " + deleted->second.Text();
        // glIsBuffer is false for a name that was generated but never yet bound, so the shadow's
        // own list is asked too before the name is called unknown.
        if (buffer != 0 && glIsBuffer(buffer) == GL_FALSE && shadow.buffers.count(buffer) == 0)
            return "buffer " + std::to_string(buffer) + " is no name glGenBuffers gave";
        return "";
    }
    if (call == "glBufferData" || call == "glBufferSubData") {
        const GLenum target = EnumArgument(row, "target");
        if (!OneOf(target,
                   {GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_TRANSFORM_FEEDBACK_BUFFER, GL_UNIFORM_BUFFER,
                    GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, GL_PIXEL_PACK_BUFFER, GL_PIXEL_UNPACK_BUFFER}))
            return "target " + EnumText(target) + " is no buffer target";
        if (IntArgument(row, "size") < 0)
            return "size " + std::to_string(IntArgument(row, "size")) + " is negative";
        // Only glBufferData takes a usage; without the test on the name, glBufferSubData would be
        // blamed for an argument it does not have.
        if (call == "glBufferData" &&
            !OneOf(EnumArgument(row, "usage"),
                   {GL_STREAM_DRAW, GL_STREAM_READ, GL_STREAM_COPY, GL_STATIC_DRAW, GL_STATIC_READ,
                    GL_STATIC_COPY, GL_DYNAMIC_DRAW, GL_DYNAMIC_READ, GL_DYNAMIC_COPY}))
            return "usage " + EnumText(EnumArgument(row, "usage")) + " is no buffer usage";
        std::string unbound = BufferBindingCause(shadow, target);
        if (!unbound.empty())
            return unbound;
        if (call == "glBufferSubData") {
            GLint size = 0;
            glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
            const long long offset = IntArgument(row, "offset"), bytes = IntArgument(row, "size");
            if (offset < 0)
                return "offset " + std::to_string(offset) + " is negative";
            // glBufferSubData cannot grow a buffer. Offset 96 with 32 bytes ends at 128, past a
            // buffer of 100; ending exactly at the size is allowed, hence the strict comparison.
            if (offset + bytes > size)
                return "bytes " + std::to_string(offset) + " to " + std::to_string(offset + bytes) +
                       " reach past the buffer's " + std::to_string(size);
        }
        return "";
    }
    if (call == "glVertexAttribPointer" || call == "glEnableVertexAttribArray" ||
        call == "glDisableVertexAttribArray") {
        std::string index = VertexAttributeIndexCause(row);
        if (!index.empty())
            return index;
        if (call == "glVertexAttribPointer") {
            const long long size = IntArgument(row, "size");
            if (size < 1 || size > 4)
                return "size " + std::to_string(size) + " is not 1 to 4 components";
            if (IntArgument(row, "stride") < 0)
                return "stride " + std::to_string(IntArgument(row, "stride")) + " is negative";
            // GlTypeBytes serves as the test of the type itself: 0 bytes marks one it does not
            // count as a component type.
            if (GlTypeBytes(EnumArgument(row, "type")) == 0)
                return "type " + EnumText(EnumArgument(row, "type")) + " is no attribute component type";
        }
        GLint vertexArray = 0;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
        if (vertexArray == 0)
            return NoVertexArrayCause(shadow);
        // With no array buffer bound, only a zero pointer is allowed in the core profile, so the
        // binding matters only for other values.
        if (call == "glVertexAttribPointer" && Argument(row, "pointer") != 0) {
            const std::string unbound = BufferBindingCause(shadow, GL_ARRAY_BUFFER);
            if (!unbound.empty())
                return unbound + ", so the offset " + Argument(row, "pointer").dump() +
                       " points into no buffer";
        }
        return "";
    }
    if (call == "glBindVertexArray") {
        const auto array = Argument(row, "array").get<GLuint>();
        // 0 is left out since binding it is valid: it unbinds the current vertex array.
        if (array != 0 && glIsVertexArray(array) == GL_FALSE)
            return "vertex array " + std::to_string(array) +
                   " is no name glGenVertexArrays gave (or it was deleted)";
        return "";
    }
    if (call == "glAttachShader") {
        std::string wrong = ProgramObjectCause(row);
        if (!wrong.empty())
            return "program " + wrong;
        wrong = ShaderObjectCause(row);
        if (!wrong.empty())
            return "shader " + wrong;
        return "";
    }
    if (call == "glLinkProgram" || call == "glValidateProgram" || call == "glGetProgramiv" ||
        call == "glGetProgramInfoLog" || call == "glDeleteProgram") {
        const std::string wrong = ProgramObjectCause(row);
        return wrong.empty() ? "" : "program " + wrong;
    }
    if (call == "glGetUniformLocation" || call == "glGetAttribLocation") {
        const std::string wrong = ProgramObjectCause(row);
        if (!wrong.empty())
            return "program " + wrong;
        // The name is known to be a program by now, so what can still be wrong is its link: tried
        // and failed, or never tried. The two get different sentences.
        const auto name = Argument(row, "program").get<GLuint>();
        const ProgramShadow* known = ProgramOf(shadow, name);
        if (known != nullptr && known->linkTried && !known->linked)
            return NotLinked(name, *known) + ", and only a linked program has locations";
        if (known != nullptr && !known->linkTried)
            return "program " + std::to_string(name) +
                   " was never linked, and only a linked program has locations";
        return "";
    }
    if (call == "glShaderSource" || call == "glCompileShader" || call == "glGetShaderiv" ||
        call == "glGetShaderInfoLog" || call == "glDeleteShader") {
        const std::string wrong = ShaderObjectCause(row);
        return wrong.empty() ? "" : "shader " + wrong;
    }
    if (call == "glCreateShader") {
        const GLenum type = EnumArgument(row, "type");
        return OneOf(type, {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER, GL_GEOMETRY_SHADER})
                   ? ""
                   : "type " + EnumText(type) + " is no shader stage";
    }
    if (call == "glClear") {
        const auto mask = Argument(row, "mask").get<GLbitfield>();
        // Clears the three bits glClear knows and keeps the rest: a mask of GL_COLOR_BUFFER_BIT
        // with 1 added leaves 1, which the sentence then shows.
        const GLbitfield other = mask & ~static_cast<GLbitfield>(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT |
                                                                 GL_STENCIL_BUFFER_BIT);
        return other == 0 ? "" : "mask holds bits that name no buffer (" + std::to_string(other) + ")";
    }
    if (call == "glViewport" || call == "glScissor") {
        if (IntArgument(row, "width") < 0 || IntArgument(row, "height") < 0)
            return "width or height is negative";
        return "";
    }
    if (call == "glGenBuffers" || call == "glDeleteBuffers" || call == "glGenVertexArrays" ||
        call == "glDeleteVertexArrays") {
        return IntArgument(row, "n") < 0 ? "n " + std::to_string(IntArgument(row, "n")) + " is negative" : "";
    }
    return "";
}

} // namespace

std::string NotLinked(GLuint name, const ProgramShadow& program) {
    std::string reason = "program " + std::to_string(name) + ", which did not link";
    if (program.link.Known())
        reason += " (" + program.link.Text() + ")";
    // Only the log's first line is kept, so the sentence stays on one line; a log without a line
    // break is taken whole, since substr accepts npos as a length.
    if (!program.log.empty())
        reason += ": " + program.log.substr(0, program.log.find('\n'));
    return reason;
}

std::string NoProgramCause(const Shadow& shadow) {
    // A failed glUseProgram is named first, as the nearer reason: it leaves the program in use as
    // it was. Callers come here only when that program is 0, which is why the sentence can say it
    // stayed 0.
    if (shadow.programUseFailedName != 0) {
        std::string why;
        const ProgramShadow* known = ProgramOf(shadow, shadow.programUseFailedName);
        if (known != nullptr && known->linkTried && !known->linked)
            why = ", since it is " + NotLinked(shadow.programUseFailedName, *known);
        return "glUseProgram(" + std::to_string(shadow.programUseFailedName) + ") at " +
               shadow.programUseFailed.Text() + " failed" + why + ", so the program in use stayed 0";
    }
    if (shadow.programUsed.Known())
        return "the last glUseProgram, " + shadow.programUsed.Text() + ", made it 0";
    return "no Shader::Bind (glUseProgram) came before it";
}

// The row must already hold its error code. GL_OUT_OF_MEMORY skips the checks, because it comes
// from no wrong argument or state and GL's state is undefined after it, so anything asked of GL
// then would prove nothing.
std::string ErrorCause(const json& row, const Shadow& shadow) {
    const auto error = row["error"]["code"].get<GLenum>();
    const std::string name = EnumText(error);
    const std::string cause = error == GL_OUT_OF_MEMORY ? "" : CauseOf(row, shadow);
    return name + ": " +
           (cause.empty() ? ErrorMeaning(error) + " (none of " + row["call"].get<std::string>() +
                                "'s error conditions that the recorder checks holds)"
                          : cause);
}
