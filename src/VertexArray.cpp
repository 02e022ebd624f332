#include "VertexArray.h"

#include "GlCallCheck.h"

#include <vector>

VertexArray::VertexArray() {
    GL_CHECKED(glGenVertexArrays(1, &m_RendererID));
}

VertexArray::~VertexArray() {
    GL_CHECKED(glDeleteVertexArrays(1, &m_RendererID));
}

void VertexArray::AttachBuffer(const VertexBuffer& vb, const VertexLayout& layout) {
    Bind();
    vb.Bind();
    const std::vector<VertexBufferElement> elements = layout.GetElementList();
    unsigned int offset = 0;
    for (unsigned int i = 0; i < elements.size(); ++i) {
        const VertexBufferElement& element = elements[i];
        GL_CHECKED(glEnableVertexAttribArray(i));
        // GL takes the byte offset into the bound buffer as a pointer; the C-style
        // cast is the call's reported text, so it stays as written.
#if defined(__GNUC__) // GCC and clang
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wint-to-pointer-cast"
#elif defined(_MSC_VER) // C4312: a 32-bit value cast to a 64-bit pointer
#pragma warning(push)
#pragma warning(disable : 4312)
#endif
        // clang-format off
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        GL_CHECKED(glVertexAttribPointer(i, element.count, element.type, element.normalized, layout.GetStride(), (const void*)offset));
        // clang-format on
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#elif defined(_MSC_VER)
#pragma warning(pop)
#endif
        offset += element.count * VertexLayout::SizeOfGlType(element.type);
    }
}

void VertexArray::Bind() const {
    GL_CHECKED(glBindVertexArray(m_RendererID));
}

void VertexArray::Unbind() const {
    GL_CHECKED(glBindVertexArray(0));
}
