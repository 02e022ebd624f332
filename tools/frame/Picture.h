#pragma once

#include <string>
#include <vector>

// A framebuffer's pixels as GL reads them: RGBA, 4 bytes each, the bottom row first.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;

    bool Empty() const { return rgba.empty(); }
    const unsigned char* At(int x, int y) const {
        return rgba.data() +
               (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
                   4;
    }
};

// The default framebuffer as it is now (its back buffer, before the swap);
// empty when there is no current window.
Pixels ReadFramebuffer();

// The pixels as a PNG data URL, upright and opaque, as the window shows them; "" for none.
std::string PngDataUrl(const Pixels& pixels);
