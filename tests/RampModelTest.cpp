// The red ramp's model, which the frame tests hold the drawn program to, against
// values worked out by hand: a copy of the program's step would agree with it
// whatever both got wrong.
#include "Scene.h"

#include "RampModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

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

// A cycle is the period of what is drawn: a shorter count would cut the pictures
// short, a longer one would show a turn twice. Worked out by hand in single
// precision: with 0.1 red turns at frame 10 (1.0000001, above 1) and at frame 21
// (-0.0999999866), and frame 22 draws 0.0000000149, as frame 20 did.
struct CycleCase {
    float step;
    int cycle;
    std::vector<int> turns;
    // The first frame from which every `cycle`th frame draws the same.
    int repeatsFrom;
};

TEST(RedRamp, ACycleIsThePeriodOfTheDrawnValues) {
    const CycleCase cases[] = {
        {0.05f, 40, {0, 1, 20, 21, 40, 41}, 20},
        {0.1f, 22, {0, 1, 10, 11, 21, 22}, 3},
        // Exact in binary: the ramp comes back to 0 itself.
        {0.25f, 12, {0, 1, 5, 6, 11, 12}, 0},
    };
    for (const CycleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step);
        EXPECT_EQ(CycleLength(c.step), c.cycle);
        EXPECT_EQ(TurningFrames(c.step), c.turns);
        for (int frame = c.repeatsFrom; frame < c.repeatsFrom + 3 * c.cycle; ++frame)
            ASSERT_EQ(ModelRed(frame + c.cycle, c.step), ModelRed(frame, c.step)) << "frame " << frame;
        if (c.repeatsFrom > 0) {
            const int before = c.repeatsFrom - 1;
            EXPECT_NE(ModelRed(before + c.cycle, c.step), ModelRed(before, c.step))
                << "frame " << before << " is not yet part of the cycle";
        }
    }
    EXPECT_EQ(ModelRed(10, 0.1f), std::nextafter(1.0f, 2.0f));
    EXPECT_NEAR(ModelRed(20, 0.1f), 1.49011612e-8f, 1e-15f);
    EXPECT_NEAR(ModelRed(21, 0.1f), -0.0999999866f, 1e-9f);
    EXPECT_EQ(ModelRed(22, 0.1f), ModelRed(20, 0.1f));
}

} // namespace
