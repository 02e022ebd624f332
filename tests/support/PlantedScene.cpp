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

#include <optional>
#include <string>

namespace {

// A quad of two triangles, as the program draws, one attribute of 2 floats a
// corner, counter-clockwise; and the quads of the mistakes (and near misses)
// that move its corners.
constexpr float kCorners[] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f};
constexpr float kClockwise[] = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0.5f, -0.5f};
constexpr float kRightOfTheWindow[] = {2.5f, -0.5f, 3.5f, -0.5f, 3.5f, 0.5f, 2.5f, 0.5f};
constexpr float kAroundTheWindow[] = {-2.0f, -2.0f, 2.0f, -2.0f, 2.0f, 2.0f, -2.0f, 2.0f};
constexpr float kOnALine[] = {-0.5f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f, -0.5f, 0.0f};
constexpr float kThin[] = {-0.5f, -0.02f, 0.5f, -0.02f, 0.5f, 0.02f, -0.5f, 0.02f};
constexpr unsigned int kCornerIndices[] = {0, 1, 2, 2, 3, 0};

const float* CornersFor(const std::string& mistake) {
    if (mistake == "back faces culled")
        return kClockwise;
    if (mistake == "corners right of the window")
        return kRightOfTheWindow;
    if (mistake == "corners around the window")
        return kAroundTheWindow;
    if (mistake == "corners on one line")
        return kOnALine;
    if (mistake == "a thin quad")
        return kThin;
    return kCorners;
}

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
        const float* corners = CornersFor(mistake);
        std::optional<VertexBuffer> vb;
        if (mistake == "sizeof a pointer")
            vb.emplace(corners, sizeof corners);
        else
            vb.emplace(corners, sizeof kCorners);
        VertexLayout layout;
        layout.AppendFloat(mistake == "a layout wider than the input" ? 3 : 2);
        va.AttachBuffer(*vb, layout);
        if (mistake == "an attribute offset past the data") {
            GL_CHECKED(glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, reinterpret_cast<const void*>(64)));
        }
        // Its scope ended while the vertex array was bound.
        if (mistake == "a vertex buffer deleted before the draws")
            vb.reset();
        IndexBuffer ib(kCornerIndices, 6);
        Shader shader(Scene::kShaderPath);
        va.Unbind();
        if (vb)
            vb->Unbind();
        ib.Unbind();
        if (mistake == "back faces culled" || mistake == "front faces culled") {
            GL_CHECKED(glEnable(GL_CULL_FACE));
        }
        if (mistake == "an empty viewport") {
            GL_CHECKED(glViewport(0, 0, 0, 0));
        }
        if (mistake == "a scissor box away from the quad" || mistake == "a scissor box over the quad") {
            GL_CHECKED(glEnable(GL_SCISSOR_TEST));
            const bool away = mistake == "a scissor box away from the quad";
            GL_CHECKED(glScissor(0, 0, away ? 10 : 640, away ? 10 : 480));
        }
        const bool depthTest = mistake.rfind("a depth test", 0) == 0;
        if (depthTest) {
            GL_CHECKED(glEnable(GL_DEPTH_TEST));
        }
        if (mistake == "the colour mask off") {
            GL_CHECKED(glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE));
        }
        if (mistake == "the clear's own colour") {
            GL_CHECKED(glClearColor(0.5f, 0.3f, 0.8f, 1.0f));
        }
        if (mistake == "blending with alpha 0" || mistake == "blending with alpha 1") {
            GL_CHECKED(glEnable(GL_BLEND));
            GL_CHECKED(glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
        }
        const char* uniform = mistake == "a misspelt uniform" ? "u_Colr" : "u_Color";
        const float alpha = mistake == "blending with alpha 0" ? 0.0f : 1.0f;
        const int count = mistake == "a count past the indices" ? 7 : mistake == "5 indices" ? 5 : 6;
        const GLenum type = mistake == "indices of the wrong type" ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
        while (!glfwWindowShouldClose(window)) {
            if (mistake == "a depth test, its buffer cleared") {
                GL_CHECKED(glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
            } else {
                GL_CHECKED(glClear(GL_COLOR_BUFFER_BIT));
            }
            shader.Bind();
            if (mistake == "a uniform set after Unbind")
                shader.Unbind();
            if (mistake == "glUniform1f on the vec4") {
                GL_CHECKED(glUniform1f(static_cast<GLint>(shader.GetUniformLocation(uniform)), 0.5f));
            } else if (mistake.rfind("glUniform4fv after Unbind", 0) == 0) {
                // A call the record does not trace, unchecked or checked.
                const float colour[] = {0.5f, 0.3f, 0.8f, 1.0f};
                const auto location = static_cast<GLint>(shader.GetUniformLocation(uniform));
                shader.Unbind();
                if (mistake == "glUniform4fv after Unbind") {
                    glUniform4fv(location, 1, colour);
                } else {
                    GL_CHECKED(glUniform4fv(location, 1, colour));
                }
                shader.Bind();
            } else if (mistake == "the colour set by glUniform4fv") {
                const float colour[] = {0.5f, 0.3f, 0.8f, 1.0f};
                GL_CHECKED(glUniform4fv(static_cast<GLint>(shader.GetUniformLocation(uniform)), 1, colour));
            } else {
                shader.SetUniformVec4(uniform, 0.5f, 0.3f, 0.8f, alpha);
            }
            if (mistake == "a uniform set after Unbind")
                shader.Bind();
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
