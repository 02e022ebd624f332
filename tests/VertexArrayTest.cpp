/*
 * Checks VertexArray by asking GL for the state it leaves behind; nothing is drawn. The
 * parameterised test builds a layout from a list of float counts, attaches a buffer and compares
 * every attribute slot with the expected size, stride and offset. The last test follows a single
 * vertex array from construction to deletion.
 */
#include "VertexArray.h"

#include "support/StreamCapture.h"
#include "support/GlQueries.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Only the size matters to the buffer, 80 bytes; the values are never looked at.
const float kVertexData[20] = {};

struct Attribute {
    GLint size;
    GLint stride;
    GLintptr offset;
};

struct LayoutCase {
    const char* name;
    std::vector<unsigned int> floatCounts;
    std::vector<Attribute> attributes;
};

std::ostream& operator<<(std::ostream& out, const LayoutCase& testCase) {
    return out << testCase.name;
}

class VertexArrayAttach : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(VertexArrayAttach, PointsOneAttributePerElementAtTheBuffer) {
    StreamCapture output;
    VertexArray va;
    const VertexBuffer vb(kVertexData, sizeof kVertexData);
    // Relies on the buffer's constructor leaving it bound, which is how its GL name is learned
    // here.
    const GLint buffer = GetInteger(GL_ARRAY_BUFFER_BINDING);
    VertexLayout layout;
    for (unsigned int count : GetParam().floatCounts)
        layout.AppendFloat(count);

    // Clears the binding, so that finding the buffer bound afterwards proves AttachBuffer bound
    // it.
    vb.Unbind();
    va.AttachBuffer(vb, layout);

    const GLint vertexArray = GetInteger(GL_VERTEX_ARRAY_BINDING);
    EXPECT_NE(vertexArray, 0) << "AttachBuffer leaves the vertex array bound";
    EXPECT_EQ(GetInteger(GL_ARRAY_BUFFER_BINDING), buffer) << "AttachBuffer leaves the buffer bound";

    const auto& expected = GetParam().attributes;
    const GLuint maxAttributes = static_cast<GLuint>(GetInteger(GL_MAX_VERTEX_ATTRIBS));
    // Goes over all the slots GL offers, not just the expected ones, so that an attribute enabled
    // by mistake is caught.
    for (GLuint i = 0; i < maxAttributes; ++i) {
        SCOPED_TRACE("attribute " + std::to_string(i));
        if (i >= expected.size()) {
            EXPECT_EQ(AttributeParameter(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_FALSE);
            continue;
        }
        EXPECT_EQ(AttributeParameter(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_TRUE);
        EXPECT_EQ(AttributeParameter(i, GL_VERTEX_ATTRIB_ARRAY_SIZE), expected[i].size);
        EXPECT_EQ(AttributeParameter(i, GL_VERTEX_ATTRIB_ARRAY_TYPE), GL_FLOAT);
        EXPECT_EQ(AttributeParameter(i, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), GL_FALSE);
        EXPECT_EQ(AttributeParameter(i, GL_VERTEX_ATTRIB_ARRAY_STRIDE), expected[i].stride);
        EXPECT_EQ(AttributeOffset(i), expected[i].offset);
        EXPECT_EQ(AttributeParameter(i, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING), buffer);
    }

    // The attribute state belongs to the vertex array: gone when it is unbound, back when bound.
    va.Unbind();
    EXPECT_EQ(GetInteger(GL_VERTEX_ARRAY_BINDING), 0);
    va.Bind();
    EXPECT_EQ(GetInteger(GL_VERTEX_ARRAY_BINDING), vertexArray);
    if (!expected.empty()) {
        EXPECT_EQ(AttributeParameter(0, GL_VERTEX_ATTRIB_ARRAY_SIZE), expected[0].size);
    }
    va.Unbind();
    EXPECT_EQ(output.Text(), "");
}

// Two floats then three make a stride of (2 + 3) * 4 = 20 bytes, and the second attribute starts
// after the first one's 2 * 4 = 8. The empty layout must leave each slot disabled.
INSTANTIATE_TEST_SUITE_P(Cases, VertexArrayAttach,
                         ::testing::Values(LayoutCase{"TwoFloats", {2}, {{2, 8, 0}}},
                                           LayoutCase{
                                               "TwoFloatsThenThreeFloats", {2, 3}, {{2, 20, 0}, {3, 20, 8}}},
                                           LayoutCase{"EmptyLayout", {}, {}}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(VertexArray, IsNotBoundByConstructionAndItsGlObjectGoesWithIt) {
    auto va = std::make_unique<VertexArray>();
    EXPECT_EQ(GetInteger(GL_VERTEX_ARRAY_BINDING), 0);
    // A generated name becomes a vertex array object only once it is bound, and the binding is
    // also how the test learns the name. It is unbound again before the reset, so the last check
    // concerns deletion alone.
    va->Bind();
    const GLuint name = static_cast<GLuint>(GetInteger(GL_VERTEX_ARRAY_BINDING));
    ASSERT_NE(name, 0U);
    va->Unbind();
    va.reset();
    EXPECT_FALSE(glIsVertexArray(name));
}

} // namespace
