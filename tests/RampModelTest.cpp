// The red ramp: the program's step function against the model the frame tests
// expect, and the model against the values the shipped step is known to draw.
#include "Scene.h"

#include "support/RampModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(RedRamp, TheScenesStepFollowsTheModelForThreeCycles) {
    float red = 0.0f;
    float step = Scene::kRedStep;
    for (int frame = 0; frame < 3 * CycleLength(); ++frame) {
        ASSERT_EQ(red, ModelRed(frame))
            << "frame " << frame << ": Scene::AdvanceRed (src/Scene.h) against " << kRampModelSource;
        Scene::AdvanceRed(red, step);
    }
}

// What the shipped step of 0.05 draws, worked out by hand in single precision.
TEST(RedRamp, TheShippedStepTurnsAfterPassingEachBoundByLessThanAStep) {
    if (Scene::kRedStep != 0.05f)
        GTEST_SKIP() << "these values are those of a step of 0.05; Scene::kRedStep is " << Scene::kRedStep;
    EXPECT_EQ(CycleLength(), 40);
    EXPECT_EQ(TurningFrames(), (std::vector<int>{0, 1, 20, 21, 40, 41}));
    EXPECT_EQ(ModelRed(0), 0.0f);
    EXPECT_EQ(ModelRed(1), 0.05f);
    // 1 plus 2^-23, the smallest float above 1, and -0.0000000373 (5 times 2^-27).
    EXPECT_EQ(ModelRed(20), std::nextafter(1.0f, 2.0f));
    EXPECT_EQ(ModelRed(40), -std::ldexp(5.0f, -27));
    EXPECT_NEAR(ModelRed(21), 0.95f, 1e-6f);
    EXPECT_NEAR(ModelRed(41), 0.05f, 1e-6f);
    // The turns repeat every 20 frames with the same values.
    EXPECT_EQ(ModelRed(60), ModelRed(20));
    EXPECT_EQ(ModelRed(80), ModelRed(40));
}

} // namespace
