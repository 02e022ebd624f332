/*
 * Reads GL state back as plain values and offers an offscreen colour buffer whose pixels can be
 * read after drawing. Everything here works on the current context and on whatever is bound in it,
 * so the object in question must be bound before it is queried.
 */
#pragma once

#include <GL/glew.h>

#include <string>
#include <vector>

// Small readers of GL state, for assertions.
inline GLint GetInteger(GLenum name) {
    // GL leaves the output alone when it rejects a query, so a refused name comes back as -1, not
    // as an indeterminate value.
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

inline GLint BufferParameter(GLenum target, GLenum name) {
    GLint value = -1;
    glGetBufferParameteriv(target, name, &value);
    return value;
}

// The count is in elements, read from the start of the buffer: BufferContents<float>(target, 8)
// asks for 32 bytes. If that runs past the buffer's end, GL raises an error and the elements keep
// their zeros.
template <typename T> std::vector<T> BufferContents(GLenum target, size_t count) {
    std::vector<T> contents(count);
    glGetBufferSubData(target, 0, static_cast<GLsizeiptr>(count * sizeof(T)), contents.data());
    return contents;
}

inline GLint AttributeParameter(GLuint index, GLenum name) {
    GLint value = -1;
    glGetVertexAttribiv(index, name, &value);
    return value;
}

// With a buffer bound when the attribute was set, GL stores a byte offset in the pointer slot, so
// the cast yields a number such as 8, not an address.
inline GLintptr AttributeOffset(GLuint index) {
    void* pointer = nullptr;
    glGetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    return reinterpret_cast<GLintptr>(pointer);
}

// An offscreen RGBA8 colour target, bound for drawing while it lives: the test
// window is hidden, so its own framebuffer holds nothing that can be read back.
class OffscreenTarget {
public:
    OffscreenTarget(int width, int height) : m_Width(width), m_Height(height) {
        glGenFramebuffers(1, &m_Framebuffer);
        glGenRenderbuffers(1, &m_Colour);
        glBindRenderbuffer(GL_RENDERBUFFER, m_Colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Colour);
        glViewport(0, 0, width, height);
    }
    ~OffscreenTarget() {
        // Binding goes back to the window's framebuffer, not to one bound earlier, and the
        // viewport keeps this target's size.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &m_Framebuffer);
        glDeleteRenderbuffers(1, &m_Colour);
    }
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    // Checks the framebuffer bound for drawing, so it speaks of this target only while this target
    // is still bound.
    bool Complete() const { return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }

    // The RGBA bytes of one pixel, (0, 0) being the bottom left.
    std::vector<unsigned char> Pixel(int x, int y) const {
        std::vector<unsigned char> rgba(4);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
    int Width() const { return m_Width; }
    int Height() const { return m_Height; }

private:
    GLuint m_Framebuffer = 0;
    GLuint m_Colour = 0;
    int m_Width;
    int m_Height;
};
