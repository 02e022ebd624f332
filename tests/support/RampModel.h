#pragma once

// The red ramp as the program should draw it, worked out from the scene's data
// (src/Scene.h) by the rule the program follows, in single precision as the
// program computes it: red starts at 0 and moves by kRedStep a frame; the step
// turns to -kRedStep on the frame after red has passed 1, and back to kRedStep
// on the frame after it has passed 0. Change the step, and every expectation
// built on these follows.
#include <vector>

// Where the tests' expectations of the ramp come from, for failure messages.
inline constexpr const char* kRampModelSource =
    "the ramp model in tests/support/RampModel.cpp, from Scene::kRedStep in src/Scene.h";

// The red value drawn on `frame` (counting from 0).
float ModelRed(int frame);
// Frames in one whole cycle: up to the first value below 0, which starts the next.
int CycleLength();
// The frames where the ramp turns, and the frame after each: 0 and 1, the first
// value above 1 and the next, the first value below 0 and the next.
std::vector<int> TurningFrames();
