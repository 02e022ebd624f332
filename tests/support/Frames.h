#pragma once

// The frames the probe read back from the program (QUILVANE_PROBE_FRAMES), and
// what the scene should show in them.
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

// The red ramp as the user should see it: up one step a frame for 20 frames,
// down for 20, as 8-bit values.
int ExpectedRed(int frame);
// The quad's colour on `frame`.
Rgb ExpectedColour(int frame);

// The pixel spots that show the quad over the middle half of a 640 by 480
// viewport at the bottom left: inside its corners `colour`, outside its edges
// and at the viewport's corners black.
void ExpectQuadInViewport(const Frame& frame, const Rgb& colour, const std::string& which);
