#pragma once

// Owns one GL element-array buffer of 32-bit unsigned indices, filled once.
class IndexBuffer {
public:
    // Leaves the new buffer bound to GL_ELEMENT_ARRAY_BUFFER, which records it in
    // whichever vertex array is bound at that moment.
    IndexBuffer(const unsigned int* data, unsigned int count);
    ~IndexBuffer();

    IndexBuffer(const IndexBuffer&) = delete;
    IndexBuffer& operator=(const IndexBuffer&) = delete;
    IndexBuffer(IndexBuffer&&) = delete;
    IndexBuffer& operator=(IndexBuffer&&) = delete;

    void Bind() const;
    void Unbind() const;

private:
    unsigned int m_RendererID = 0;
};
