#pragma once

// The one scene the program draws: its data and its colour animation. The tests,
// the benchmarks and the raw-GL baseline draw from here too, so all of them
// draw the same thing.
namespace Scene {

inline constexpr const char* kShaderPath = "res/shaders/Basic.shader";

// A quad over the middle half of the viewport: four corners, counter-clockwise.
inline constexpr float kPositions[] = {
    -0.5f, -0.5f, //
    0.5f,  -0.5f, //
    0.5f,  0.5f,  //
    -0.5f, 0.5f,  //
};
// Two triangles over the four shared corners; src/Main.cpp draws 6 indices (its IndexBuffer, glDrawElements).
inline constexpr unsigned int kIndices[] = {
    0, 1, 2, //
    2, 3, 0, //
};

// "u_Color" is (red, kGreen, kBlue, kAlpha); only red moves.
inline constexpr float kGreen = 0.3f;
inline constexpr float kBlue = 0.8f;
inline constexpr float kAlpha = 1.0f;
// Set once at set-up; every frame sets the colour again before drawing.
inline constexpr float kSetUpRed = 0.8f;
inline constexpr float kRedStep = 0.05f;

// One frame's step of the red ramp. The step turns only once the value has
// passed a bound; the framebuffer clamps the overshoot.
inline void AdvanceRed(float& red, float& step) {
    if (red > 1.0f)
        step = -kRedStep;
    else if (red < 0.0f)
        step = kRedStep;
    red += step;
}

} // namespace Scene
