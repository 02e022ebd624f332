/*
 * Brings up GLFW, a hidden window and GLEW in that order, because each step needs the one before
 * it. A step that fails records its reason and ends the constructor, leaving the later steps
 * undone.
 */
#include "HiddenContext.h"

#include "GlContext.h"

#include "GlCallCheck.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

HiddenContext::HiddenContext() {
    m_Initialised = glfwInit();
    if (!m_Initialised) {
        m_Failure =
            "GLFW could not be initialised: no display? the test scripts start Xvfb when DISPLAY is unset";
        return;
    }
    HintGl33CoreContext();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    m_Window = glfwCreateWindow(64, 64, "quilvane tests", nullptr, nullptr);
    if (!m_Window) {
        m_Failure = "the driver offers no OpenGL 3.3 core context";
        return;
    }
    glfwMakeContextCurrent(m_Window);
    if (!GlewLoaded(glewInit())) {
        m_Failure = "GLEW could not load the GL entry points";
        return;
    }
    // GLEW may leave an error behind on a core context; no test should inherit it.
    ClearGlErrors();
}

HiddenContext::~HiddenContext() {
    // Undoes only what was reached: without a window just GLFW is shut down, and without GLFW
    // nothing is.
    if (m_Window)
        glfwDestroyWindow(m_Window);
    if (m_Initialised)
        glfwTerminate();
}
