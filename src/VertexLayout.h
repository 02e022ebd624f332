#pragma once

#include "GlCallCheck.h"

#include <vector>

// One vertex attribute: `count` components of GL type `type`.
struct VertexBufferElement {
    unsigned int type;
    unsigned int count;
    unsigned char normalized;
};

// How one vertex buffer's bytes divide into attributes; an element's position in
// the list is its attribute index. Plain data: no GL object of its own.
class VertexLayout {
public:
    static unsigned int SizeOfGlType(unsigned int type) {
        switch (type) {
        case GL_FLOAT:
        case GL_UNSIGNED_INT:
            return 4;
        case GL_UNSIGNED_BYTE:
            return 1;
        }
        CHECK_OR_BREAK(false); // a type this layout was never meant to hold
        return 0;
    }

    void AppendFloat(unsigned int count) {
        m_ElementList.push_back({GL_FLOAT, count, GL_FALSE});
        m_Stride += count * SizeOfGlType(GL_FLOAT);
    }

    std::vector<VertexBufferElement> GetElementList() const { return m_ElementList; }
    unsigned int GetStride() const { return m_Stride; }

private:
    std::vector<VertexBufferElement> m_ElementList;
    unsigned int m_Stride = 0;
};
