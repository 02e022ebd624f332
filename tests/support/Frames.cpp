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

// The colour the fragment stage multiplies u_Color by at each corner of the
// quad, in the order of Scene::kPositions. The shipped shader has none: white.
// A scene that gives each corner a colour of its own (the README's second first
// change) sets them here too.
constexpr double kCornerTints[4][3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};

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

Rgb ExpectedColourAt(int frame, int x, int y) {
    // Where the pixel's centre lies in the quad: (0, 0) at corner 0, (1, 1) at corner 2.
    const double u = (x + 0.5) / 320.0 - 0.5, v = (y + 0.5) / 240.0 - 0.5;
    // The weights of the corners of the triangle the point falls in, 0-1-2 below
    // the diagonal and 2-3-0 above it: GL interpolates a vertex output so.
    const double weights[4] = {v <= u ? 1 - u : 1 - v, v <= u ? u - v : 0, v <= u ? v : u,
                               v <= u ? 0 : v - u};
    double tint[3] = {0, 0, 0};
    for (int corner = 0; corner < 4; ++corner) {
        for (int component = 0; component < 3; ++component)
            tint[component] += weights[corner] * kCornerTints[corner][component];
    }
    return {Byte(ModelRed(frame) * tint[0]), Byte(Scene::kGreen * tint[1]), Byte(Scene::kBlue * tint[2])};
}

Rgb ExpectedColour(int frame) {
    return ExpectedColourAt(frame, 320, 240);
}

namespace {

// Where the expected colours come from: what a reader changes to change them.
constexpr const char* kColourSource =
    " (kGreen and kBlue there too), and kCornerTints in tests/support/Frames.cpp";

} // namespace

std::string FrameMismatch(int frame, const Rgb& shown) {
    std::ostringstream text;
    text << "frame " << frame << " shows " << shown << ", expected " << ExpectedColour(frame) << " by "
         << kRampModelSource << kColourSource;
    return text.str();
}

::testing::AssertionResult ShowsTheRamp(const std::vector<Rgb>& centres) {
    // Enough to see a pattern; the count says the rest.
    constexpr size_t kShownInFull = 5;
    const int count = static_cast<int>(centres.size());
    std::vector<int> order;
    for (const int frame : TurningFrames()) {
        if (frame < count)
            order.push_back(frame);
    }
    for (int frame = 0; frame < count; ++frame) {
        if (std::find(order.begin(), order.end(), frame) == order.end())
            order.push_back(frame);
    }
    std::vector<int> differing;
    for (const int frame : order) {
        if (!Near(centres[static_cast<size_t>(frame)], ExpectedColour(frame)))
            differing.push_back(frame);
    }
    if (differing.empty())
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    failure << differing.size() << " of " << count
            << " frames differ at the quad's centre from the colours expected by " << kRampModelSource
            << kColourSource << ":";
    for (size_t i = 0; i < differing.size() && i < kShownInFull; ++i) {
        const int frame = differing[i];
        failure << "\n  frame " << frame << " shows " << centres[static_cast<size_t>(frame)] << ", expected "
                << ExpectedColour(frame);
    }
    if (differing.size() > kShownInFull)
        failure << "\n  and " << differing.size() - kShownInFull << " frames more";
    return failure;
}

std::vector<Rgb> Centres(const std::vector<Frame>& frames) {
    std::vector<Rgb> centres;
    centres.reserve(frames.size());
    for (const Frame& frame : frames)
        centres.push_back(frame.At(320, 240));
    return centres;
}

::testing::AssertionResult ShowsTheQuadInViewport(const Frame& frame, int index) {
    if (frame.width < 640 || frame.height < 480)
        return ::testing::AssertionFailure() << "frame " << index << " is " << frame.width << " by "
                                             << frame.height << ", smaller than the 640 by 480 viewport";
    struct Spot {
        int x, y;
        Rgb expected;
        const char* where;
    };
    std::vector<Spot> spots;
    // Inside each corner, 2 pixels in from x = 160 and 480, y = 120 and 360.
    for (const auto& [x, y] : {std::pair{162, 122}, {477, 122}, {162, 357}, {477, 357}})
        spots.push_back({x, y, ExpectedColourAt(index, x, y), "inside a corner of the quad"});
    // 2 pixels outside each edge, and the viewport's corners.
    for (const auto& [x, y] : {std::pair{157, 240}, {482, 240}, {320, 117}, {320, 362}, {0, 0}, {639, 479}})
        spots.push_back({x, y, Rgb{0, 0, 0}, "outside the quad"});
    auto failure = ::testing::AssertionFailure();
    failure << "frame " << index
            << " does not show the quad over the middle half of the viewport (colours by " << kRampModelSource
            << kColourSource << "):";
    bool differs = false;
    for (const Spot& spot : spots) {
        const Rgb shown = frame.At(spot.x, spot.y);
        if (Near(shown, spot.expected))
            continue;
        differs = true;
        failure << "\n  at " << spot.x << "," << spot.y << " (" << spot.where << ") " << shown
                << ", expected " << spot.expected;
    }
    return differs ? failure : ::testing::AssertionSuccess();
}
