#pragma once

// Forced into every unit of the recorder's build of src/ (-include, before the
// unit's own first line): src/ calls GL and GLFW as it always does, and each
// call listed in TracedCalls.inc reaches the recorder's function of that name
// instead, which makes the real call and then records it. GL_CHECKED turns its
// argument into text before any of this, so the call texts stay the source's.
// The program's own build never sees this file.
#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include "TracedEach.h"

#define QUILVANE_TRACED(name, does, result, resultKind, ...)                                                 \
    result QuilvaneTraced_##name(QUILVANE_EACH(QUILVANE_PARAMETER, __VA_ARGS__));
#define QUILVANE_TRACED_VOID(name, does, ...)                                                                \
    void QuilvaneTraced_##name(QUILVANE_EACH(QUILVANE_PARAMETER, __VA_ARGS__));
#define QUILVANE_TRACED_BY_HAND(name)
#include "TracedCalls.inc"
#undef QUILVANE_TRACED
#undef QUILVANE_TRACED_VOID
#undef QUILVANE_TRACED_BY_HAND

GLenum QuilvaneTraced_glGetError();
GLuint QuilvaneTraced_glCreateProgram();
GLenum QuilvaneTraced_glewInit();
GLFWwindow* QuilvaneTraced_glfwCreateWindow(int width, int height, const char* title, GLFWmonitor* monitor,
                                            GLFWwindow* share);
int QuilvaneTraced_glfwWindowShouldClose(GLFWwindow* window);
void QuilvaneTraced_glfwSwapBuffers(GLFWwindow* window);
void QuilvaneTraced_glfwPollEvents();

// "#undef NAME" and "#define NAME QuilvaneTraced_NAME" for each name of
// TracedCalls.inc, written by the build from that list.
#include "TracedNames.h"
