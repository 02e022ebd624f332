#pragma once

// The frames the probe read back from the program (QUILVANE_PROBE_FRAMES), and
// what the scene should show in them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

struct Rgb {
    int r, g, b;
};

std::ostream& operator<<(std::ostream& out, const Rgb& colour);

// Equal within 1 in each component: the driver rounds.
bool Near(const Rgb& a, const Rgb& b);

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;

    // (0, 0) is the bottom left, as GL reads it.
    Rgb At(int x, int y) const;
};

// Every whole frame in the probe's dump file.
std::vector<Frame> ReadFrames(const std::string& path);

// The red ramp (see RampModel.h) as the 8-bit framebuffer stores it.
int ExpectedRed(int frame);
// The colour of pixel (x, y) of a 640 by 480 viewport on `frame`, inside the
// quad: u_Color (the ramp's red, the scene's green and blue) times the tint the
// corners' colours give there (kCornerTints in Frames.cpp: white, none, unless
// the scene gives each corner a colour of its own).
Rgb ExpectedColourAt(int frame, int x, int y);
// The colour at the quad's centre, pixel (320, 240).
Rgb ExpectedColour(int frame);
// "frame N shows (r, g, b), expected (r, g, b) by <where that comes from>".
std::string FrameMismatch(int frame, const Rgb& shown);

// Whether `centres[n]` is the colour the quad's centre should show on frame n,
// for every n. Every frame is compared; a failure shows the first few frames
// that differ (the ramp's turns first, where a fault in the turn shows most
// plainly), then how many differ of how many, and where the expectation lives.
::testing::AssertionResult ShowsTheRamp(const std::vector<Rgb>& centres);

// The centre pixel, (320, 240), of each frame.
std::vector<Rgb> Centres(const std::vector<Frame>& frames);

// Whether the pixel spots show the quad over the middle half of a 640 by 480
// viewport at the bottom left, as drawn on frame `index`: inside its corners the
// expected colour, outside its edges and at the viewport's corners black. A
// failure lists each spot that differs.
::testing::AssertionResult ShowsTheQuadInViewport(const Frame& frame, int index);
