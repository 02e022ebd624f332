#pragma once

#include "CalledFrom.h"

// Owns one GL array buffer, filled once with static vertex data.
class VertexBuffer {
public:
    // Leaves the new buffer bound to GL_ARRAY_BUFFER.
    VertexBuffer(const void* data, unsigned int size QUILVANE_AND_CALLER);
    ~VertexBuffer();

    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;
    VertexBuffer(VertexBuffer&&) = delete;
    VertexBuffer& operator=(VertexBuffer&&) = delete;

    void Bind(QUILVANE_CALLER) const;
    void Unbind(QUILVANE_CALLER) const;

private:
    unsigned int m_RendererID = 0;
};
