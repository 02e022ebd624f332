#include "HiddenContext.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

HiddenContext::HiddenContext() {
    m_Initialised = glfwInit();
    if (!m_Initialised) {
        m_Failure =
            "GLFW could not be initialised: no display? the test scripts start Xvfb when DISPLAY is unset";
        return;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
#ifdef __APPLE__
    // macOS makes a 3.2+ core context only when it is forward-compatible.
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
#endif
    m_Window = glfwCreateWindow(64, 64, "quilvane tests", nullptr, nullptr);
    if (!m_Window) {
        m_Failure = "the driver offers no OpenGL 3.3 core context";
        return;
    }
    glfwMakeContextCurrent(m_Window);
    // As the program does: a GLEW built for GLX fails with GLEW_ERROR_NO_GLX_DISPLAY
    // on an EGL context (Wayland) after it has loaded every GL entry point.
    const GLenum status = glewInit();
    bool loaded = status == GLEW_OK;
#ifdef GLEW_ERROR_NO_GLX_DISPLAY
    loaded = loaded || status == GLEW_ERROR_NO_GLX_DISPLAY;
#endif
    if (!loaded) {
        m_Failure = "GLEW could not load the GL entry points";
        return;
    }
    // GLEW may leave an error behind on a core context; no test should inherit it.
    while (glGetError() != GL_NO_ERROR) {
    }
}

HiddenContext::~HiddenContext() {
    if (m_Window)
        glfwDestroyWindow(m_Window);
    if (m_Initialised)
        glfwTerminate();
}
