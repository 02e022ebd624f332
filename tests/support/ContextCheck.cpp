// Whether the GL driver in force (GALLIUM_DRIVER and the like) can make the
// OpenGL 3.3 core context the program needs at all: tests/sessions/driver.sh
// asks before it runs a kind again on another driver.
#include "HiddenContext.h"

#include <GLFW/glfw3.h>

#include <iostream>

int main() {
    // GLFW's own reason is the one worth reporting.
    glfwSetErrorCallback([](int code, const char* description) {
        std::cout << "GLFW error " << code << ": " << description << std::endl;
    });
    const HiddenContext context;
    if (!context.Failure().empty()) {
        std::cout << context.Failure() << std::endl;
        return 1;
    }
    return 0;
}
