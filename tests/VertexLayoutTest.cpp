/*
 * Checks the element list and stride that VertexLayout builds up as floats are appended, and the
 * byte sizes it gives for GL component types.
 */
#include "VertexLayout.h"

#include <gtest/gtest.h>

namespace {

// Visible to the tests here but not to GoogleTest's own templates, so elements are compared inside
// EXPECT_TRUE and not with EXPECT_EQ.
bool operator==(const VertexBufferElement& a, const VertexBufferElement& b) {
    return a.type == b.type && a.count == b.count && a.normalized == b.normalized;
}

TEST(VertexLayout, StartsWithNoElementsAndStrideZero) {
    const VertexLayout layout;
    EXPECT_TRUE(layout.GetElementList().empty());
    EXPECT_EQ(layout.GetStride(), 0U);
}

TEST(VertexLayout, AppendedFloatElementsKeepTheirOrderAndGrowTheStride) {
    VertexLayout layout;
    layout.AppendFloat(2);
    ASSERT_EQ(layout.GetElementList().size(), 1U);
    EXPECT_TRUE(layout.GetElementList()[0] == (VertexBufferElement{GL_FLOAT, 2, GL_FALSE}));
    EXPECT_EQ(layout.GetStride(), 8U);

    layout.AppendFloat(3);
    const auto elements = layout.GetElementList();
    ASSERT_EQ(elements.size(), 2U);
    EXPECT_TRUE(elements[0] == (VertexBufferElement{GL_FLOAT, 2, GL_FALSE}));
    EXPECT_TRUE(elements[1] == (VertexBufferElement{GL_FLOAT, 3, GL_FALSE}));
    // The stride is a running sum in bytes: 2 * 4 = 8, then 3 * 4 = 12 more.
    EXPECT_EQ(layout.GetStride(), 20U);
}

TEST(VertexLayout, GivesTheSizeOfEachKnownComponentType) {
    EXPECT_EQ(VertexLayout::SizeOfGlType(GL_FLOAT), 4U);
    EXPECT_EQ(VertexLayout::SizeOfGlType(GL_UNSIGNED_INT), 4U);
    EXPECT_EQ(VertexLayout::SizeOfGlType(GL_UNSIGNED_BYTE), 1U);
}

// GL_DOUBLE is a real GL type that the function does not handle, and 0 is no component type.
// Reaching the second line shows that the failed check did not end the program.
TEST(VertexLayout, GivesZeroForAnUnknownTypeThroughAFailedCheckThatLetsTheCallerGoOn) {
    EXPECT_EQ(VertexLayout::SizeOfGlType(GL_DOUBLE), 0U);
    EXPECT_EQ(VertexLayout::SizeOfGlType(0), 0U);
}

} // namespace
