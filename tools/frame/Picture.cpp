#include "Picture.h"

#include "GlNames.h"
#include "Recorder.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <stb_image_write.h>

#include <vector>

namespace {

void AppendBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
}

} // namespace

std::string FramebufferPicture() {
    GLFWwindow* window = glfwGetCurrentContext();
    if (window == nullptr)
        return "";
    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    if (width <= 0 || height <= 0)
        return "";
    const int stride = width * 4;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
    // Rows of 4-byte pixels are always 4-aligned, whatever GL_PACK_ALIGNMENT is.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    Recorder::TakeGlErrors();
    // The window shows its pixels opaque, whatever alpha the clear left in them.
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 255;
    std::string png;
    // GL's first row is the bottom one: start at the last, going up.
    stbi_write_png_to_func(AppendBytes, &png, width, height, 4,
                           pixels.data() + static_cast<std::ptrdiff_t>(stride) * (height - 1), -stride);
    return "data:image/png;base64," + Base64(png);
}
