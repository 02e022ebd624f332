#include "GlState.h"

#include <GL/glew.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

GLint Integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// The shortest decimal that reads back as the same float: 0.05, not 0.0500000007.
std::string FloatText(float value) {
    char text[32];
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value)
            break;
    }
    return text;
}

std::string Name(GLint name) {
    return name == 0 ? "0 (none)" : std::to_string(name);
}

const char* TypeName(GLenum type) {
    switch (type) {
    case GL_FLOAT:
        return "float";
    case GL_FLOAT_VEC2:
        return "vec2";
    case GL_FLOAT_VEC3:
        return "vec3";
    case GL_FLOAT_VEC4:
        return "vec4";
    case GL_FLOAT_MAT2:
        return "mat2";
    case GL_FLOAT_MAT3:
        return "mat3";
    case GL_FLOAT_MAT4:
        return "mat4";
    case GL_INT:
        return "int";
    case GL_INT_VEC2:
        return "ivec2";
    case GL_INT_VEC3:
        return "ivec3";
    case GL_INT_VEC4:
        return "ivec4";
    case GL_UNSIGNED_INT:
        return "uint";
    case GL_BOOL:
        return "bool";
    case GL_SAMPLER_2D:
        return "sampler2D";
    }
    return "";
}

const char* AttributeTypeName(GLint type) {
    switch (type) {
    case GL_FLOAT:
        return "GL_FLOAT";
    case GL_UNSIGNED_INT:
        return "GL_UNSIGNED_INT";
    case GL_INT:
        return "GL_INT";
    case GL_UNSIGNED_BYTE:
        return "GL_UNSIGNED_BYTE";
    case GL_BYTE:
        return "GL_BYTE";
    case GL_UNSIGNED_SHORT:
        return "GL_UNSIGNED_SHORT";
    case GL_SHORT:
        return "GL_SHORT";
    }
    return "";
}

// How many floats (or integers) a uniform of `type` holds; 0 for a type read as neither.
int Components(GLenum type, bool& floats) {
    floats = true;
    switch (type) {
    case GL_FLOAT:
        return 1;
    case GL_FLOAT_VEC2:
        return 2;
    case GL_FLOAT_VEC3:
        return 3;
    case GL_FLOAT_VEC4:
    case GL_FLOAT_MAT2:
        return 4;
    case GL_FLOAT_MAT3:
        return 9;
    case GL_FLOAT_MAT4:
        return 16;
    }
    floats = false;
    switch (type) {
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_BOOL:
    case GL_SAMPLER_2D:
        return 1;
    case GL_INT_VEC2:
        return 2;
    case GL_INT_VEC3:
        return 3;
    case GL_INT_VEC4:
        return 4;
    }
    return 0;
}

std::string UniformValue(GLuint program, const char* name, GLenum type) {
    bool floats = true;
    const int count = Components(type, floats);
    const GLint location = glGetUniformLocation(program, name);
    if (count == 0 || location < 0)
        return "(not read)";
    std::string text = count > 1 ? "(" : "";
    float fs[16] = {};
    GLint is[16] = {};
    if (floats)
        glGetUniformfv(program, location, fs);
    else
        glGetUniformiv(program, location, is);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += ", ";
        text += floats ? FloatText(fs[i]) : std::to_string(is[i]);
    }
    return count > 1 ? text + ")" : text;
}

std::string ProgramLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(length > 0 ? length : 1), '\0');
    GLsizei written = 0;
    glGetProgramInfoLog(program, static_cast<GLsizei>(log.size()), &written, log.data());
    log.resize(static_cast<size_t>(written > 0 ? written : 0));
    while (!log.empty() && (log.back() == '\n' || log.back() == '\0'))
        log.pop_back();
    return log.empty() ? "(empty)" : log;
}

bool Linked(GLuint program) {
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked != GL_FALSE;
}

// The program a failed glUseProgram leaves out of "program" is still among these.
constexpr GLuint kProgramNamesRead = 64;

void ReadProgramTable(std::vector<StateCell>& cells) {
    for (GLuint name = 1; name <= kProgramNamesRead; ++name) {
        if (!glIsProgram(name))
            continue;
        const std::string key = "programs/" + std::to_string(name) + "/";
        const bool linked = Linked(name);
        cells.emplace_back(key + "link status", linked ? "linked" : "not linked");
        if (!linked)
            cells.emplace_back(key + "info log", ProgramLog(name));
    }
}

void ReadPrograms(std::vector<StateCell>& cells) {
    const GLint current = Integer(GL_CURRENT_PROGRAM);
    cells.emplace_back("program", Name(current));
    if (current != 0 && Linked(static_cast<GLuint>(current))) {
        const GLuint name = static_cast<GLuint>(current);
        GLint uniforms = 0;
        glGetProgramiv(name, GL_ACTIVE_UNIFORMS, &uniforms);
        for (GLint i = 0; i < uniforms; ++i) {
            char uniform[256] = {};
            GLsizei length = 0;
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(name, static_cast<GLuint>(i), sizeof uniform, &length, &size, &type, uniform);
            std::string value = std::string(TypeName(type)) + " " + UniformValue(name, uniform, type);
            if (size > 1)
                value += " (first of " + std::to_string(size) + ")";
            cells.emplace_back(std::string("program/uniform ") + uniform, value);
        }
    }
    ReadProgramTable(cells);
}

void ReadVertexArray(std::vector<StateCell>& cells) {
    const GLint vertexArray = Integer(GL_VERTEX_ARRAY_BINDING);
    cells.emplace_back("vertex array", Name(vertexArray));
    // In a core context no vertex array is bound by default, and there is none to read.
    if (vertexArray == 0)
        return;
    cells.emplace_back("vertex array/element buffer", Name(Integer(GL_ELEMENT_ARRAY_BUFFER_BINDING)));
    const GLint attributes = Integer(GL_MAX_VERTEX_ATTRIBS);
    for (GLint i = 0; i < attributes; ++i) {
        const GLuint index = static_cast<GLuint>(i);
        GLint enabled = 0, buffer = 0;
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        if (!enabled && buffer == 0)
            continue;
        GLint size = 0, type = 0, normalized = 0, stride = 0;
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        void* pointer = nullptr;
        glGetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        const std::string key = "vertex array/attribute " + std::to_string(i) + "/";
        cells.emplace_back(key + "enabled", enabled ? "yes" : "no");
        cells.emplace_back(key + "size", std::to_string(size));
        cells.emplace_back(key + "type", AttributeTypeName(type));
        cells.emplace_back(key + "normalized", normalized ? "yes" : "no");
        cells.emplace_back(key + "stride", std::to_string(stride));
        cells.emplace_back(key + "offset", std::to_string(reinterpret_cast<std::uintptr_t>(pointer)));
        cells.emplace_back(key + "buffer", Name(buffer));
    }
}

} // namespace

std::vector<StateCell> ReadProgramCells() {
    std::vector<StateCell> cells;
    ReadProgramTable(cells);
    while (glGetError() != GL_NO_ERROR) {
    }
    return cells;
}

std::vector<StateCell> ReadGlState() {
    std::vector<StateCell> cells;
    ReadPrograms(cells);
    ReadVertexArray(cells);
    cells.emplace_back("array buffer", Name(Integer(GL_ARRAY_BUFFER_BINDING)));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    cells.emplace_back("viewport", std::to_string(viewport[0]) + ", " + std::to_string(viewport[1]) + ", " +
                                       std::to_string(viewport[2]) + " × " + std::to_string(viewport[3]));
    while (glGetError() != GL_NO_ERROR) {
    }
    return cells;
}
