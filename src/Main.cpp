#include "GlCallCheck.h"

#include <GLFW/glfw3.h>

#include <iostream>

int main(int /*argc*/, char** /*argv*/) {
    if (!glfwInit()) {
        std::cout << "GLFW could not be initialized!" << std::endl;
        return -1;
    }

    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);

    GLFWwindow* window = glfwCreateWindow(640, 480, "OpenGl Quilvane", nullptr, nullptr);
    if (!window) {
        std::cout << "Window could not be created!" << std::endl;
        glfwTerminate();
        return -1;
    }

    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);

    if (glewInit() != GLEW_OK) {
        std::cout << "GLEW could not be initialized" << std::endl;
        return -1;
    }

    // A driver may hand back no string; streaming a null pointer would put
    // std::cout into a failed state and silence every later report.
    const GLubyte* version = glGetString(GL_VERSION);
    std::cout << "OpenGL version: " << (version ? reinterpret_cast<const char*>(version) : "(not reported)")
              << std::endl;

    {
        while (!glfwWindowShouldClose(window)) {
            GL_CHECKED(glClear(GL_COLOR_BUFFER_BIT));

            GL_CHECKED(glfwSwapBuffers(window));
            GL_CHECKED(glfwPollEvents());
        }
    }

    glfwTerminate();
    return 0;
}
