#include "IndexBuffer.h"
#include "VertexArray.h"
#include "VertexBuffer.h"
#include "Scene.h"

#include "support/StreamCapture.h"
#include "support/GlQueries.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>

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
        EXPECT_EQ(m_Output.Text(), "") << "no buffer operation here should raise a GL error";
    }
    StreamCapture m_Output;
    VertexArray m_VertexArray;
};

TEST_F(Buffers, VertexBufferUploadsItsBytesForStaticDrawAndStaysBound) {
    const VertexBuffer vb(kPositions, sizeof kPositions);
    const GLint name = GetInteger(GL_ARRAY_BUFFER_BINDING);
    EXPECT_NE(name, 0);
    // Named, so that a failure prints GL's names rather than their values.
    const GLint arrayBufferSize = BufferParameter(GL_ARRAY_BUFFER, GL_BUFFER_SIZE);
    const bool staticDraw = BufferParameter(GL_ARRAY_BUFFER, GL_BUFFER_USAGE) == GL_STATIC_DRAW;
    EXPECT_EQ(arrayBufferSize, static_cast<GLint>(sizeof kPositions)) << "bytes of Scene::kPositions";
    EXPECT_TRUE(staticDraw) << "GL_BUFFER_USAGE of GL_ARRAY_BUFFER is not GL_STATIC_DRAW";
    EXPECT_EQ(BufferContents<float>(GL_ARRAY_BUFFER, std::size(kPositions)),
              std::vector<float>(std::begin(kPositions), std::end(kPositions)));

    vb.Unbind();
    EXPECT_EQ(GetInteger(GL_ARRAY_BUFFER_BINDING), 0);
    vb.Bind();
    EXPECT_EQ(GetInteger(GL_ARRAY_BUFFER_BINDING), name);
}

TEST_F(Buffers, IndexBufferUploadsFourBytesPerIndexForStaticDrawAndStaysBound) {
    const IndexBuffer ib(kIndices, kIndexCount);
    const GLint name = GetInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING);
    EXPECT_NE(name, 0);
    const GLint elementBufferSize = BufferParameter(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE);
    const bool staticDraw = BufferParameter(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_USAGE) == GL_STATIC_DRAW;
    EXPECT_EQ(elementBufferSize, static_cast<GLint>(sizeof kIndices))
        << "bytes of Scene::kIndices, 4 an index";
    EXPECT_TRUE(staticDraw) << "GL_BUFFER_USAGE of GL_ELEMENT_ARRAY_BUFFER is not GL_STATIC_DRAW";
    EXPECT_EQ(BufferContents<unsigned int>(GL_ELEMENT_ARRAY_BUFFER, kIndexCount),
              std::vector<unsigned int>(std::begin(kIndices), std::end(kIndices)));

    ib.Unbind();
    EXPECT_EQ(GetInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
    ib.Bind();
    EXPECT_EQ(GetInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), name);
}

TEST_F(Buffers, UnbindClearsTheBindingPointWhateverBufferIsBoundThere) {
    const VertexBuffer firstVertices(kPositions, sizeof kPositions);
    const VertexBuffer secondVertices(kPositions, sizeof kPositions);
    secondVertices.Bind();
    firstVertices.Unbind();
    EXPECT_EQ(GetInteger(GL_ARRAY_BUFFER_BINDING), 0);

    const IndexBuffer firstIndices(kIndices, kIndexCount);
    const IndexBuffer secondIndices(kIndices, kIndexCount);
    secondIndices.Bind();
    firstIndices.Unbind();
    EXPECT_EQ(GetInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
}

TEST_F(Buffers, IndexBufferMadeWhileAVertexArrayIsBoundStaysRecordedInIt) {
    const VertexArray va;
    va.Bind();
    const IndexBuffer ib(kIndices, kIndexCount);
    const GLint name = GetInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING);
    ASSERT_NE(name, 0);

    va.Unbind();
    ib.Unbind(); // with no vertex array bound this must not reach the recorded binding
    va.Bind();
    EXPECT_EQ(GetInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), name);
}

TEST_F(Buffers, DestroyingABufferDeletesItsGlBuffer) {
    auto vb = std::make_unique<VertexBuffer>(kPositions, sizeof kPositions);
    const GLuint vertexName = static_cast<GLuint>(GetInteger(GL_ARRAY_BUFFER_BINDING));
    auto ib = std::make_unique<IndexBuffer>(kIndices, kIndexCount);
    const GLuint indexName = static_cast<GLuint>(GetInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING));
    ASSERT_TRUE(glIsBuffer(vertexName));
    ASSERT_TRUE(glIsBuffer(indexName));
    vb.reset();
    ib.reset();
    EXPECT_FALSE(glIsBuffer(vertexName));
    EXPECT_FALSE(glIsBuffer(indexName));
}

} // namespace
