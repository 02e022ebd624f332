/*
 * Creates, fills, binds and deletes one GL element-array buffer, with each GL call checked for
 * errors where it is made.
 */
#include "IndexBuffer.h"

#include "GlCallCheck.h"

IndexBuffer::IndexBuffer(const unsigned int* data, unsigned int count) {
    GL_CHECKED(glGenBuffers(1, &m_RendererID));
    GL_CHECKED(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_RendererID));
    GL_CHECKED(glBufferData(GL_ELEMENT_ARRAY_BUFFER, count * sizeof(unsigned int), data, GL_STATIC_DRAW));
}

IndexBuffer::~IndexBuffer() {
    GL_CHECKED(glDeleteBuffers(1, &m_RendererID));
}

void IndexBuffer::Bind() const {
    GL_CHECKED(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_RendererID));
}

// A bound vertex array records this unbinding too, so unbind the vertex array first or it loses
// its indices.
void IndexBuffer::Unbind() const {
    GL_CHECKED(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0));
}
