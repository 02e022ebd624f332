#pragma once

// Each active attribute or uniform of a linked program, with its type and
// array size: `what` is GL_ACTIVE_ATTRIBUTES or GL_ACTIVE_UNIFORMS, `get`
// glGetActiveAttrib or glGetActiveUniform.
#include <GL/glew.h>

template <typename Get, typename Each> void ForEachActive(GLuint program, GLenum what, Get get, Each each) {
    GLint count = 0;
    glGetProgramiv(program, what, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[256] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        get(program, static_cast<GLuint>(i), sizeof name, &length, &size, &type, name);
        each(name, type, size);
    }
}
