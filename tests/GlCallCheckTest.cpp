/*
 * Runs GL_CHECKED on real GL calls and compares what it writes, captured from the stream, with the
 * line ReportLine builds. The tests cover the report, silence on success, errors left from before,
 * declarations inside the macro and carrying on after a failure. They need a current GL context.
 */
#include "GlCallCheck.h"

#include "support/StreamCapture.h"
#include "support/ProgramOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// No GL implementation accepts this as a capability.
constexpr GLenum kNotACapability = 0xFFFF;

// The report a check in this file writes, ended by its line feed.
std::string ReportHere(GLenum code, const std::string& callText, int line) {
    // The caller passes the line, since __LINE__ here would name this helper.
    return ReportLine({code, callText, __FILE__, line}) + "\n";
}

TEST(GlCallCheck, ReportsTheErrorCodeCallTextFileAndLineOfAFailingCall) {
    StreamCapture capture;
    // Must stay directly above the checked call.
    const int line = __LINE__ + 1;
    GL_CHECKED(glEnable(kNotACapability));
    EXPECT_EQ(capture.Text(), ReportHere(GL_INVALID_ENUM, "glEnable(kNotACapability)", line));

    StreamCapture second;
    const int bindLine = __LINE__ + 1;
    // glGenVertexArrays never returned this name, so binding it is an invalid operation.
    GL_CHECKED(glBindVertexArray(0xBAD));
    EXPECT_EQ(second.Text(), ReportHere(GL_INVALID_OPERATION, "glBindVertexArray(0xBAD)", bindLine));
}

TEST(GlCallCheck, WritesNothingForACallThatRaisesNoError) {
    StreamCapture capture;
    GL_CHECKED(glClear(GL_COLOR_BUFFER_BIT));
    EXPECT_EQ(capture.Text(), "");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(GlCallCheck, DoesNotBlameAnEarlierUncheckedErrorOnTheNextCheckedCall) {
    glEnable(kNotACapability); // left queued on purpose
    StreamCapture capture;
    GL_CHECKED(glClear(GL_COLOR_BUFFER_BIT));
    // Empty only if the check clears older errors before it makes its call.
    EXPECT_EQ(capture.Text(), "");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(GlCallCheck, KeepsAWrappedDeclarationInScopeForTheFollowingLines) {
    StreamCapture capture;
    // The macro must not wrap its argument in a block, or `renderer` would end there.
    GL_CHECKED(const GLubyte* renderer = glGetString(GL_RENDERER));
    ASSERT_NE(renderer, nullptr);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(renderer)), "");
    EXPECT_EQ(capture.Text(), "");
}

TEST(GlCallCheck, LetsTheCallerGoOnAfterAFailedCheckWithoutADebugger) {
    StreamCapture capture;
    int reached = 0;
    GL_CHECKED(glEnable(kNotACapability));
    ++reached;
    GL_CHECKED(glEnable(kNotACapability));
    ++reached;
    EXPECT_EQ(reached, 2);
    // Each failed check writes exactly one line.
    const std::string text = capture.Text();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

} // namespace
