#include "RampModel.h"

#include "Scene.h"

#include <stdexcept>

// Written out here rather than taken from Scene::AdvanceRed, so that a fault
// there shows up against it.
float ModelRed(int frame) {
    float red = 0.0f;
    float step = Scene::kRedStep;
    for (int drawn = 0; drawn < frame; ++drawn) {
        if (red > 1.0f)
            step = -Scene::kRedStep;
        else if (red < 0.0f)
            step = Scene::kRedStep;
        red += step;
    }
    return red;
}

namespace {

// The first frame after frame 0 whose value `passed` says is past a bound.
template <typename Passed> int FirstFrame(Passed passed) {
    // A step too small to turn within this many frames is no animation to check.
    constexpr int kMostFrames = 100000;
    for (int frame = 1; frame < kMostFrames; ++frame) {
        if (passed(ModelRed(frame)))
            return frame;
    }
    throw std::runtime_error("the red ramp never turns: is Scene::kRedStep positive?");
}

} // namespace

int CycleLength() {
    return FirstFrame([](float red) { return red < 0.0f; });
}

std::vector<int> TurningFrames() {
    const int top = FirstFrame([](float red) { return red > 1.0f; });
    const int bottom = CycleLength();
    return {0, 1, top, top + 1, bottom, bottom + 1};
}
