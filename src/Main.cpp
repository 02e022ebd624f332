#include "GlCallCheck.h"
#include "GlContext.h"
#include "IndexBuffer.h"
#include "Scene.h"
#include "Shader.h"
#include "VertexArray.h"
#include "VertexBuffer.h"
#include "VertexLayout.h"

#include <GLFW/glfw3.h>

#include <iostream>

namespace {

// GLFW says why a call failed only through this callback (no GLX on the
// display, no 3.3 core context from the driver...); the failed call itself
// just returns null or false.
void ReportGlfwError(int code, const char* description) {
    std::cerr << "GLFW error " << code << ": " << (description ? description : "") << std::endl;
}

} // namespace

int main(int /*argc*/, char** /*argv*/) {
    // Before glfwInit, so that its own failures are explained too.
    glfwSetErrorCallback(ReportGlfwError);
    if (!glfwInit()) {
        std::cout << "GLFW could not be initialized!" << std::endl;
        return -1;
    }

    HintGl33CoreContext();
    GLFWwindow* window = glfwCreateWindow(640, 480, "OpenGl Quilvane", nullptr, nullptr);
    if (!window) {
        std::cout << "Window could not be created!" << std::endl;
        glfwTerminate();
        return -1;
    }

    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);

    if (!GlewLoaded(glewInit())) {
        std::cout << "GLEW could not be initialized" << std::endl;
        return -1;
    }

    // A driver may hand back no string; streaming a null pointer would put
    // std::cout into a failed state and silence every later report.
    const GLubyte* version = glGetString(GL_VERSION);
    std::cout << "OpenGL version: " << (version ? reinterpret_cast<const char*>(version) : "(not reported)")
              << std::endl;

    {
        VertexArray va;
        VertexBuffer vb(Scene::kPositions, sizeof Scene::kPositions);
        VertexLayout layout;
        layout.AppendFloat(2);
        va.AttachBuffer(vb, layout);
        // The vertex array is still bound, so it records this element buffer.
        IndexBuffer ib(Scene::kIndices, 6);

        Shader shader(Scene::kShaderPath);
        shader.Bind();
        // Also fills the location cache, so a missing uniform is reported before the first frame.
        shader.SetUniformVec4("u_Color", Scene::kSetUpRed, Scene::kGreen, Scene::kBlue, Scene::kAlpha);

        va.Unbind();
        vb.Unbind();
        ib.Unbind();
        shader.Unbind();

        float red = 0.0f;
        float step = Scene::kRedStep;

        while (!glfwWindowShouldClose(window)) {
            GL_CHECKED(glClear(GL_COLOR_BUFFER_BIT));

            shader.Bind();
            shader.SetUniformVec4("u_Color", red, Scene::kGreen, Scene::kBlue, Scene::kAlpha);
            va.Bind();
            ib.Bind();
            GL_CHECKED(glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr));

            Scene::AdvanceRed(red, step);

            GL_CHECKED(glfwSwapBuffers(window));
            GL_CHECKED(glfwPollEvents());
        }
    }

    glfwTerminate();
    return 0;
}
