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

Pixels ReadFramebuffer() {
    Pixels pixels;
    GLFWwindow* window = glfwGetCurrentContext();
    if (window == nullptr)
        return pixels;
    glfwGetFramebufferSize(window, &pixels.width, &pixels.height);
    if (pixels.width <= 0 || pixels.height <= 0)
        return {};
    pixels.rgba.resize(static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height) * 4);
    // Rows of 4-byte pixels are always 4-aligned, whatever GL_PACK_ALIGNMENT is.
    glReadPixels(0, 0, pixels.width, pixels.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.rgba.data());
    Recorder::TakeGlErrors();
    return pixels;
}

std::string PngDataUrl(const Pixels& pixels) {
    if (pixels.Empty())
        return "";
    std::vector<unsigned char> shown = pixels.rgba;
    // The window shows its pixels opaque, whatever alpha the clear left in them.
    for (std::size_t i = 3; i < shown.size(); i += 4)
        shown[i] = 255;
    const int stride = pixels.width * 4;
    std::string png;
    // The least search, and one filter for every row: the pictures are mostly
    // flat colour, as small either way, and stb's default (its deepest search,
    // after trying each filter on each row) took a fifth of a short recorded run.
    stbi_write_png_compression_level = 1;
    stbi_write_force_png_filter = 1;
    // GL's first row is the bottom one: start at the last, going up.
    stbi_write_png_to_func(AppendBytes, &png, pixels.width, pixels.height, 4,
                           shown.data() + static_cast<std::ptrdiff_t>(stride) * (pixels.height - 1), -stride);
    return "data:image/png;base64," + Base64(png);
}
