#pragma once

// Owns one GL array buffer, filled once with static vertex data.
class VertexBuffer {
public:
    // Leaves the new buffer bound to GL_ARRAY_BUFFER.
    VertexBuffer(const void* data, unsigned int size);
    ~VertexBuffer();

    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;
    VertexBuffer(VertexBuffer&&) = delete;
    VertexBuffer& operator=(VertexBuffer&&) = delete;

    void Bind() const;
    void Unbind() const;

private:
    unsigned int m_RendererID = 0;
};
