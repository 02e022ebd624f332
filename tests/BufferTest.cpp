/*
 * Checks the vertex and index buffer classes by reading their state back from GL. Typed tests run
 * once for each kind struct, which supplies the binding point, a factory and the expected scene
 * data, so one test body serves both classes. The fixture keeps a vertex array bound during these
 * tests and finally requires that no output was captured. The last test binds a vertex array of
 * its own to check that it remembers its index buffer.
 */
#include "IndexBuffer.h"
#include "VertexArray.h"
#include "VertexBuffer.h"
#include "Scene.h"

#include "support/StreamCapture.h"
#include "support/GlQueries.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// The scene's own data (src/Scene.h), whatever its size.
using Scene::kIndices;
using Scene::kPositions;
constexpr unsigned int kIndexCount = std::size(kIndices);

// Element-array bindings live in the bound vertex array, so index buffers need one.
class Buffers : public ::testing::Test {
protected:
    void SetUp() override { m_VertexArray.Bind(); }
    void TearDown() override {
        m_VertexArray.Unbind();
        // Checked after Unbind, so a report from that call counts too; the vertex array's deletion
        // comes later, with the fixture's destruction.
        EXPECT_EQ(m_Output.Text(), "") << "no buffer operation here should raise a GL error";
    }
    // Declared before the vertex array, so capturing is already set up when that array's
    // constructor makes its GL call.
    StreamCapture m_Output;
    VertexArray m_VertexArray;
};

// The two kinds of buffer: what each holds of the scene, and where it binds.
struct VertexBufferKind {
    using Buffer = VertexBuffer;
    using Element = float;
    static constexpr GLenum kTarget = GL_ARRAY_BUFFER;
    static constexpr GLenum kBinding = GL_ARRAY_BUFFER_BINDING;
    static constexpr const char* kData = "Scene::kPositions";
    static std::unique_ptr<VertexBuffer> Make() {
        return std::make_unique<VertexBuffer>(kPositions, sizeof kPositions);
    }
    static std::vector<float> Data() { return {std::begin(kPositions), std::end(kPositions)}; }
};
struct IndexBufferKind {
    using Buffer = IndexBuffer;
    using Element = unsigned int;
    static constexpr GLenum kTarget = GL_ELEMENT_ARRAY_BUFFER;
    static constexpr GLenum kBinding = GL_ELEMENT_ARRAY_BUFFER_BINDING;
    static constexpr const char* kData = "Scene::kIndices, 4 bytes an index";
    static std::unique_ptr<IndexBuffer> Make() {
        // Takes a number of indices, not bytes: 6 here, for which the upload test expects 6 * 4 =
        // 24 bytes in GL.
        return std::make_unique<IndexBuffer>(kIndices, kIndexCount);
    }
    static std::vector<unsigned int> Data() { return {std::begin(kIndices), std::end(kIndices)}; }
};

struct KindNames {
    template <typename Kind> static std::string GetName(int) {
        return std::is_same_v<Kind, VertexBufferKind> ? "VertexBuffer" : "IndexBuffer";
    }
};

template <typename Kind> class EachBuffer : public Buffers {};
using BufferKinds = ::testing::Types<VertexBufferKind, IndexBufferKind>;
TYPED_TEST_SUITE(EachBuffer, BufferKinds, KindNames);

TYPED_TEST(EachBuffer, UploadsItsDataForStaticDrawAndStaysBound) {
    using Kind = TypeParam;
    const auto buffer = Kind::Make();
    // The new buffer is still bound, so the binding query yields its GL name without an accessor
    // on the class.
    const GLint name = GetInteger(Kind::kBinding);
    EXPECT_NE(name, 0);
    // Named, so that a failure prints GL's names rather than their values.
    const GLint bufferSize = BufferParameter(Kind::kTarget, GL_BUFFER_SIZE);
    const bool staticDraw = BufferParameter(Kind::kTarget, GL_BUFFER_USAGE) == GL_STATIC_DRAW;
    const std::vector<typename Kind::Element> data = Kind::Data();
    EXPECT_EQ(bufferSize, static_cast<GLint>(data.size() * sizeof(typename Kind::Element)))
        << "bytes of " << Kind::kData;
    EXPECT_TRUE(staticDraw) << "GL_BUFFER_USAGE is not GL_STATIC_DRAW";
    EXPECT_EQ(BufferContents<typename Kind::Element>(Kind::kTarget, data.size()), data);

    buffer->Unbind();
    EXPECT_EQ(GetInteger(Kind::kBinding), 0);
    buffer->Bind();
    EXPECT_EQ(GetInteger(Kind::kBinding), name);
}

TYPED_TEST(EachBuffer, UnbindClearsTheBindingPointWhateverBufferIsBoundThere) {
    const auto first = TypeParam::Make();
    const auto second = TypeParam::Make();
    second->Bind();
    // Called through the buffer that is not bound: unbinding binds name 0, so second is detached
    // as well.
    first->Unbind();
    EXPECT_EQ(GetInteger(TypeParam::kBinding), 0);
}

TYPED_TEST(EachBuffer, DestroyingItDeletesItsGlBuffer) {
    auto buffer = TypeParam::Make();
    const GLuint name = static_cast<GLuint>(GetInteger(TypeParam::kBinding));
    // Without this, a name that never was a buffer would let the final check pass for nothing.
    ASSERT_TRUE(glIsBuffer(name));
    buffer.reset();
    EXPECT_FALSE(glIsBuffer(name));
}

TEST_F(Buffers, IndexBufferMadeWhileAVertexArrayIsBoundStaysRecordedInIt) {
    const VertexArray va;
    va.Bind();
    const IndexBuffer ib(kIndices, kIndexCount);
    const GLint name = GetInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING);
    ASSERT_NE(name, 0);

    va.Unbind();
    ib.Unbind(); // with no vertex array bound this must not reach the recorded binding
    // Rebinding restores the index buffer recorded in va; had ib.Unbind() run while va was bound,
    // the query would give 0.
    va.Bind();
    EXPECT_EQ(GetInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), name);
}

} // namespace
