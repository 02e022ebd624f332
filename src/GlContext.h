#pragma once

#include <GL/glew.h>
#include <GLFW/glfw3.h>

// What every GL context of the project asks of GLFW and GLEW: the program's,
// the tests' hidden one and the raw-GL baseline's.

// The hints for the next window's context: OpenGL 3.3, core profile.
inline void HintGl33CoreContext() {
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
#ifdef __APPLE__
    // macOS makes a 3.2+ core context only when it is forward-compatible.
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
#endif
}

// Whether glewInit's `status` means the GL entry points are loaded. A GLEW
// built for GLX (Debian's, for one) loads every GL entry point and then fails
// with GLEW_ERROR_NO_GLX_DISPLAY when the context is not GLX's, as under
// Wayland, where GLFW makes an EGL context. Only GLX's own extensions are then
// missing, and the project uses none of them.
inline bool GlewLoaded(GLenum status) {
#ifdef GLEW_ERROR_NO_GLX_DISPLAY
    if (status == GLEW_ERROR_NO_GLX_DISPLAY)
        return true;
#endif
    return status == GLEW_OK;
}
