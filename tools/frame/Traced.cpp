// The recorder's side of each call in TracedCalls.inc: the real call, then its
// arguments, result and out-values handed to the recorder as typed values.
// This unit sees GL and GLFW as they are (it is not given Traced.h's names).
#include "Recorder.h"
#include "TracedEach.h"
#include "TracedValues.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

using nlohmann::json;
using namespace TracedValues;

#define QUILVANE_TRACED(name, does, type, resultKind, ...)                                                   \
    type QuilvaneTraced_##name(QUILVANE_EACH(QUILVANE_PARAMETER, __VA_ARGS__)) {                             \
        Recorder::BeforeCall();                                                                              \
        type const result = name(QUILVANE_EACH(QUILVANE_ARGUMENT, __VA_ARGS__));                             \
        Recorder::Called(#name, Recorder::Does::does,                                                        \
                         json::array({QUILVANE_EACH(QUILVANE_VALUE, __VA_ARGS__)}), resultKind("", result)); \
        return result;                                                                                       \
    }
#define QUILVANE_TRACED_VOID(name, does, ...)                                                                \
    void QuilvaneTraced_##name(QUILVANE_EACH(QUILVANE_PARAMETER, __VA_ARGS__)) {                             \
        Recorder::BeforeCall();                                                                              \
        name(QUILVANE_EACH(QUILVANE_ARGUMENT, __VA_ARGS__));                                                 \
        Recorder::Called(#name, Recorder::Does::does,                                                        \
                         json::array({QUILVANE_EACH(QUILVANE_VALUE, __VA_ARGS__)}), json());                 \
    }
#define QUILVANE_TRACED_BY_HAND(name)
#include "TracedCalls.inc"

// GL's errors go through the recorder, which takes each call's errors from GL
// as the call returns (so that its own queries start clean) and hands them on
// here in GL's order.
GLenum QuilvaneTraced_glGetError() {
    const GLenum error = Recorder::NextGlError();
    Recorder::Called("glGetError", Recorder::Does::Errors, json::array(), Enum("", error));
    return error;
}

// (No argument: the list's macro needs one.)
GLuint QuilvaneTraced_glCreateProgram() {
    Recorder::BeforeCall();
    const GLuint program = glCreateProgram();
    Recorder::Called("glCreateProgram", Recorder::Does::Creates, json::array(),
                     Object("program")("", program));
    return program;
}

GLenum QuilvaneTraced_glewInit() {
    const GLenum status = glewInit();
    Recorder::GlLoaded();
    Recorder::Called("glewInit", Recorder::Does::Other, json::array(), Int("", static_cast<GLint>(status)));
    return status;
}

GLFWwindow* QuilvaneTraced_glfwCreateWindow(int width, int height, const char* title, GLFWmonitor* monitor,
                                            GLFWwindow* share) {
#ifndef __EMSCRIPTEN__
    // The driver explains its errors only to a debug context (KHR_debug).
    glfwWindowHint(GLFW_OPENGL_DEBUG_CONTEXT, GLFW_TRUE);
#endif
    GLFWwindow* window = glfwCreateWindow(width, height, title, monitor, share);
    Recorder::Called("glfwCreateWindow", Recorder::Does::Creates,
                     json::array({Int("width", width), Int("height", height), String("title", title)}),
                     Window("", window));
    return window;
}

int QuilvaneTraced_glfwWindowShouldClose(GLFWwindow* window) {
    Recorder::BeforeCall();
    Recorder::FrameMayBegin();
    const int close = glfwWindowShouldClose(window);
    Recorder::Called("glfwWindowShouldClose", Recorder::Does::Asks, json::array({Window("window", window)}),
                     Int("", close));
    return close;
}

void QuilvaneTraced_glfwSwapBuffers(GLFWwindow* window) {
    Recorder::BeforeCall();
    // Recorded before the swap: in the page, the swap is where the program
    // yields to the browser.
    Recorder::Called("glfwSwapBuffers", Recorder::Does::Presents, json::array({Window("window", window)}),
                     json());
    glfwSwapBuffers(window);
    Recorder::Swapped();
}

void QuilvaneTraced_glfwPollEvents() {
    Recorder::BeforeCall();
    glfwPollEvents();
    Recorder::Called("glfwPollEvents", Recorder::Does::Polls, json::array(), json());
}
