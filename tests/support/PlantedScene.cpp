// A quad drawn through the program's wrappers, with one of a learner's first
// C++ mistakes in it, named by its one argument, built as the frame
// recorder's program (tools/frame: its calls traced, its record written as
// quilvane-frame writes it). The frame test's table of planted mistakes runs
// it on a shader file of its own: each mistake must come out as a marked row
// with its reason. Its data is its own, not the scene's, so that a learner's
// change of the scene leaves the table as it is.
#include "GlCallCheck.h"
#include "GlContext.h"
#include "IndexBuffer.h"
#include "Scene.h"
#include "Shader.h"
#include "VertexArray.h"
#include "VertexBuffer.h"
#include "VertexLayout.h"

#include <GLFW/glfw3.h>

#include <string>

namespace {

// A quad of two triangles, as the program draws, one attribute of 2 floats a corner.
constexpr float kCorners[] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f};
constexpr unsigned int kCornerIndices[] = {0, 1, 2, 2, 3, 0};

} // namespace

int main(int argc, char** argv) {
    const std::string mistake = argc > 1 ? argv[1] : "";
    if (!glfwInit())
        return -1;
    HintGl33CoreContext();
    GLFWwindow* window = glfwCreateWindow(640, 480, "OpenGl Quilvane", nullptr, nullptr);
    if (!window) {
        glfwTerminate();
        return -1;
    }
    glfwMakeContextCurrent(window);
    if (!GlewLoaded(glewInit()))
        return -1;
    {
        VertexArray va;
        VertexBuffer vb(kCorners, sizeof kCorners);
        VertexLayout layout;
        layout.AppendFloat(mistake == "a layout wider than the input" ? 3 : 2);
        va.AttachBuffer(vb, layout);
        IndexBuffer ib(kCornerIndices, 6);
        Shader shader(Scene::kShaderPath);
        va.Unbind();
        vb.Unbind();
        ib.Unbind();
        const char* uniform = mistake == "a misspelt uniform" ? "u_Colr" : "u_Color";
        const int count = mistake == "a count past the indices" ? 7 : 6;
        const GLenum type = mistake == "indices of the wrong type" ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
        while (!glfwWindowShouldClose(window)) {
            GL_CHECKED(glClear(GL_COLOR_BUFFER_BIT));
            shader.Bind();
            shader.SetUniformVec4(uniform, 0.5f, 0.3f, 0.8f, 1.0f);
            if (mistake == "no program at the draw")
                shader.Unbind();
            if (mistake != "no vertex array bound")
                va.Bind();
            ib.Bind();
            GL_CHECKED(glDrawElements(GL_TRIANGLES, count, type, nullptr));
            GL_CHECKED(glfwSwapBuffers(window));
            GL_CHECKED(glfwPollEvents());
        }
    }
    glfwTerminate();
    return 0;
}
