#include "Frames.h"

#include "Files.h"
#include "RampModel.h"
#include "Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>

namespace {

// A colour component as the 8-bit framebuffer stores it.
int Byte(double value) {
    return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

} // namespace

std::ostream& operator<<(std::ostream& out, const Rgb& colour) {
    return out << "(" << colour.r << ", " << colour.g << ", " << colour.b << ")";
}

bool Near(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1;
}

Rgb Frame::At(int x, int y) const {
    const unsigned char* pixel = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return {pixel[0], pixel[1], pixel[2]};
}

std::vector<Frame> ReadFrames(const std::string& path) {
    const std::string data = ReadFile(path);
    std::vector<Frame> frames;
    for (size_t at = 0; at + 8 <= data.size();) {
        Frame frame;
        std::int32_t size[2];
        std::memcpy(size, data.data() + at, sizeof size);
        frame.width = size[0];
        frame.height = size[1];
        at += sizeof size;
        const size_t bytes = static_cast<size_t>(frame.width) * frame.height * 4;
        if (at + bytes > data.size())
            break;
        frame.rgba.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                          data.begin() + static_cast<std::ptrdiff_t>(at + bytes));
        at += bytes;
        frames.push_back(std::move(frame));
    }
    return frames;
}

int ExpectedRed(int frame) {
    return Byte(ModelRed(frame));
}

Rgb ExpectedColour(int frame) {
    return {ExpectedRed(frame), Byte(Scene::kGreen), Byte(Scene::kBlue)};
}

std::string FrameMismatch(int frame, const Rgb& shown) {
    std::ostringstream text;
    text << "frame " << frame << " shows " << shown << ", expected " << ExpectedColour(frame) << " by "
         << kRampModelSource << " (kGreen and kBlue there too)";
    return text.str();
}

void ExpectQuadInViewport(const Frame& frame, const Rgb& colour, const std::string& which) {
    ASSERT_GE(frame.width, 640) << which;
    ASSERT_GE(frame.height, 480) << which;
    const Rgb black{0, 0, 0};
    // Inside each corner, 2 pixels in from x = 160 and 480, y = 120 and 360.
    for (const auto& [x, y] : {std::pair{162, 122}, {477, 122}, {162, 357}, {477, 357}})
        EXPECT_TRUE(Near(frame.At(x, y), colour))
            << which << " at " << x << "," << y << ": " << frame.At(x, y);
    // 2 pixels outside each edge, and the viewport's corners.
    for (const auto& [x, y] : {std::pair{157, 240}, {482, 240}, {320, 117}, {320, 362}, {0, 0}, {639, 479}})
        EXPECT_TRUE(Near(frame.At(x, y), black))
            << which << " at " << x << "," << y << ": " << frame.At(x, y);
}
