// Entry point of the test binaries that need GL: one hidden window and its
// OpenGL 3.3 core context, current for every test of the binary.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace {

class HiddenContext : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(glfwInit()) << "no display? the test scripts start Xvfb when DISPLAY is unset";
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        m_Window = glfwCreateWindow(64, 64, "quilvane tests", nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr) << "the driver offers no OpenGL 3.3 core context";
        glfwMakeContextCurrent(m_Window);
        ASSERT_EQ(glewInit(), static_cast<GLenum>(GLEW_OK));
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override {
        if (m_Window)
            glfwDestroyWindow(m_Window);
        glfwTerminate();
    }

private:
    GLFWwindow* m_Window = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new HiddenContext);
    return RUN_ALL_TESTS();
}
