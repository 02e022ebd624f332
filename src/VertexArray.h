#pragma once

#include "VertexBuffer.h"
#include "VertexLayout.h"

// Owns one GL vertex array object: the record of how attributes are read from
// buffers. It does not own the buffers attached to it.
class VertexArray {
public:
    // Does not bind the new vertex array.
    VertexArray();
    ~VertexArray();

    VertexArray(const VertexArray&) = delete;
    VertexArray& operator=(const VertexArray&) = delete;
    VertexArray(VertexArray&&) = delete;
    VertexArray& operator=(VertexArray&&) = delete;

    // Points attributes 0, 1, ... at `vb` as `layout` describes; leaves this
    // vertex array and `vb` bound.
    void AttachBuffer(const VertexBuffer& vb, const VertexLayout& layout);

    void Bind() const;
    void Unbind() const;

private:
    unsigned int m_RendererID = 0;
};
