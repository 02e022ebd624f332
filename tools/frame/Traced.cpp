// The recorder's side of each call in TracedCalls.inc: the real call, then its
// arguments, result and out-values handed to the recorder as typed values.
// This unit sees GL and GLFW as they are (it is not given Traced.h's names).
#include "Recorder.h"
#include "TracedValues.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

using nlohmann::json;
using namespace TracedValues;

#define QUILVANE_TRACED(name, type, parameters, arguments, resultValue, ...)                                 \
    type QuilvaneTraced_##name parameters {                                                                  \
        type const result = name arguments;                                                                  \
        Recorder::Called(#name, json::array({__VA_ARGS__}), resultValue);                                    \
        return result;                                                                                       \
    }
#define QUILVANE_TRACED_VOID(name, parameters, arguments, ...)                                               \
    void QuilvaneTraced_##name parameters {                                                                  \
        name arguments;                                                                                      \
        Recorder::Called(#name, json::array({__VA_ARGS__}), json());                                         \
    }
#define QUILVANE_TRACED_BY_HAND(name)
#include "TracedCalls.inc"

// GL's errors go through the recorder, which takes each call's errors from GL
// as the call returns (so that its own queries start clean) and hands them on
// here in GL's order.
GLenum QuilvaneTraced_glGetError() {
    const GLenum error = Recorder::NextGlError();
    Recorder::Called("glGetError", json::array(), Enum("", error));
    return error;
}

// (No argument: the list's macro needs one.)
GLuint QuilvaneTraced_glCreateProgram() {
    const GLuint program = glCreateProgram();
    Recorder::Called("glCreateProgram", json::array(), Object("", "program", program));
    return program;
}

GLenum QuilvaneTraced_glewInit() {
    const GLenum status = glewInit();
    Recorder::GlLoaded();
    Recorder::Called("glewInit", json::array(), Int("", static_cast<GLint>(status)));
    return status;
}

GLFWwindow* QuilvaneTraced_glfwCreateWindow(int width, int height, const char* title, GLFWmonitor* monitor,
                                            GLFWwindow* share) {
#ifndef __EMSCRIPTEN__
    // The driver explains its errors only to a debug context (KHR_debug).
    glfwWindowHint(GLFW_OPENGL_DEBUG_CONTEXT, GLFW_TRUE);
#endif
    GLFWwindow* window = glfwCreateWindow(width, height, title, monitor, share);
    Recorder::Called("glfwCreateWindow",
                     json::array({Int("width", width), Int("height", height), String("title", title)}),
                     Window("", window));
    return window;
}

int QuilvaneTraced_glfwWindowShouldClose(GLFWwindow* window) {
    Recorder::FrameMayBegin();
    const int close = glfwWindowShouldClose(window);
    Recorder::Called("glfwWindowShouldClose", json::array({Window("window", window)}), Int("", close));
    return close;
}

void QuilvaneTraced_glfwSwapBuffers(GLFWwindow* window) {
    // Recorded before the swap: in the page, the swap is where the program
    // yields to the browser.
    Recorder::Called("glfwSwapBuffers", json::array({Window("window", window)}), json());
    glfwSwapBuffers(window);
    Recorder::Swapped();
}

void QuilvaneTraced_glfwPollEvents() {
    glfwPollEvents();
    Recorder::Called("glfwPollEvents", json::array(), json());
}
