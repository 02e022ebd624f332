// The program's scene written in raw GL: same window, context, data and calls
// per frame, with no wrappers and no error checks. The yardstick for the
// benchmark, not an example to follow. (Its context is asked for as the
// program's is: only the GL calls are written out raw.)
#include "GlContext.h"
#include "Scene.h"
#include "Shader.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <iostream>
#include <string>

namespace {

GLuint Compile(GLenum type, const std::string& source) {
    const GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

} // namespace

int main() {
    if (!glfwInit())
        return -1;
    HintGl33CoreContext();
    GLFWwindow* window = glfwCreateWindow(640, 480, "OpenGl Quilvane (raw GL baseline)", nullptr, nullptr);
    if (!window) {
        glfwTerminate();
        return -1;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    if (!GlewLoaded(glewInit()))
        return -1;
    const GLubyte* version = glGetString(GL_VERSION);
    std::cout << "OpenGL version: " << (version ? reinterpret_cast<const char*>(version) : "(not reported)")
              << std::endl;

    GLuint vertexArray = 0, vertexBuffer = 0, indexBuffer = 0;
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof Scene::kPositions, Scene::kPositions, GL_STATIC_DRAW);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    glGenBuffers(1, &indexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof Scene::kIndices, Scene::kIndices, GL_STATIC_DRAW);

    // The same file, read by the program's own reader: reading is not what is measured.
    const ShaderSources sources = SplitShaderFile(Scene::kShaderPath);
    const GLuint program = glCreateProgram();
    const GLuint vs = Compile(GL_VERTEX_SHADER, sources.vertexSource);
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, sources.fragmentSource);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glValidateProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    glUseProgram(program);
    const GLint colour = glGetUniformLocation(program, "u_Color");
    glUniform4f(colour, Scene::kSetUpRed, Scene::kGreen, Scene::kBlue, Scene::kAlpha);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glUseProgram(0);

    float red = 0.0f, step = Scene::kRedStep;
    while (!glfwWindowShouldClose(window)) {
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(program);
        glUniform4f(colour, red, Scene::kGreen, Scene::kBlue, Scene::kAlpha);
        glBindVertexArray(vertexArray);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
        Scene::AdvanceRed(red, step);
        glfwSwapBuffers(window);
        glfwPollEvents();
    }

    glDeleteProgram(program);
    glDeleteBuffers(1, &indexBuffer);
    glDeleteBuffers(1, &vertexBuffer);
    glDeleteVertexArrays(1, &vertexArray);
    glfwTerminate();
    return 0;
}
