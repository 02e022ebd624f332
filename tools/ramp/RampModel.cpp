#include "RampModel.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

namespace {

// A step too small to turn within this many frames is no animation to check.
constexpr int kMostFrames = 100000;

// What a frame's drawing depends on: red, and the step it moves by next.
// Written out here rather than taken from Scene::AdvanceRed, so that a fault
// there shows up against it.
struct Ramp {
    float red = 0.0f;
    float step;
    explicit Ramp(float redStep) : step(redStep) {}
    void Advance(float redStep) {
        if (red > 1.0f)
            step = -redStep;
        else if (red < 0.0f)
            step = redStep;
        red += step;
    }
};

// The first frame after frame 0 whose value `passed` says is past a bound.
template <typename Passed> int FirstFrame(float redStep, Passed passed) {
    Ramp ramp(redStep);
    for (int frame = 1; frame < kMostFrames; ++frame) {
        ramp.Advance(redStep);
        if (passed(ramp.red))
            return frame;
    }
    throw std::runtime_error("the red ramp never turns: is Scene::kRedStep positive?");
}

} // namespace

float ModelRed(int frame, float redStep) {
    Ramp ramp(redStep);
    for (int drawn = 0; drawn < frame; ++drawn)
        ramp.Advance(redStep);
    return ramp.red;
}

int CycleLength(float redStep) {
    // The first state seen again closes the cycle.
    std::map<std::pair<float, float>, int> seen;
    Ramp ramp(redStep);
    for (int frame = 0; frame < kMostFrames; ++frame) {
        const auto [at, isNew] = seen.emplace(std::pair{ramp.red, ramp.step}, frame);
        if (!isNew)
            return frame - at->second;
        ramp.Advance(redStep);
    }
    throw std::runtime_error("the red ramp never repeats: is Scene::kRedStep positive?");
}

std::vector<int> TurningFrames(float redStep) {
    const int top = FirstFrame(redStep, [](float red) { return red > 1.0f; });
    const int bottom = FirstFrame(redStep, [](float red) { return red < 0.0f; });
    return {0, 1, top, top + 1, bottom, bottom + 1};
}

int FramesOfACycleAndItsTurns(float redStep) {
    return std::max(CycleLength(redStep), TurningFrames(redStep).back()) + 1;
}
