#pragma once

// The red ramp as the program should draw it, worked out from the scene's data
// (src/Scene.h) by the rule the program follows, in single precision as the
// program computes it: red starts at 0 and moves by kRedStep a frame; the step
// turns to -kRedStep on the frame after red has passed 1, and back to kRedStep
// on the frame after it has passed 0. Change the step, and every expectation
// built on these follows.
#include "Scene.h"

#include <vector>

// Where the tests' expectations of the ramp come from, for failure messages.
inline constexpr const char* kRampModelSource =
    "the ramp model in tools/ramp/RampModel.cpp, from Scene::kRedStep in src/Scene.h";

// Each takes the step, the scene's by default (the tests of the model try others).

// The red value drawn on `frame` (counting from 0).
float ModelRed(int frame, float redStep = Scene::kRedStep);
// Frames in one whole cycle: the period of the drawn values, the fewest frames
// after which red and its step are again what they were. It need not start at
// frame 0: with a step of 0.1 frame 22 draws 0.0000000149, not frame 0's 0, and
// from there every 22nd frame draws the same.
int CycleLength(float redStep = Scene::kRedStep);
// The frames where the ramp turns, and the frame after each: 0 and 1, the first
// value above 1 and the next, the first value below 0 and the next.
std::vector<int> TurningFrames(float redStep = Scene::kRedStep);
// Enough frames, from frame 0, to show one whole cycle and every turning frame.
int FramesOfACycleAndItsTurns(float redStep = Scene::kRedStep);
