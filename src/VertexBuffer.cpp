/*
 * Wraps one GL array buffer; the upload goes to whatever GL_ARRAY_BUFFER has bound, so the
 * constructor binds its new name before glBufferData copies size bytes from data.
 */
#include "VertexBuffer.h"

#include "GlCallCheck.h"

VertexBuffer::VertexBuffer(const void* data, unsigned int size) {
    GL_CHECKED(glGenBuffers(1, &m_RendererID));
    GL_CHECKED(glBindBuffer(GL_ARRAY_BUFFER, m_RendererID));
    GL_CHECKED(glBufferData(GL_ARRAY_BUFFER, size, data, GL_STATIC_DRAW));
}

VertexBuffer::~VertexBuffer() {
    GL_CHECKED(glDeleteBuffers(1, &m_RendererID));
}

void VertexBuffer::Bind() const {
    GL_CHECKED(glBindBuffer(GL_ARRAY_BUFFER, m_RendererID));
}

void VertexBuffer::Unbind() const {
    GL_CHECKED(glBindBuffer(GL_ARRAY_BUFFER, 0));
}
