#pragma once

// What a draw's vertex stage produced, asked of GL itself: the recorder
// builds the program's vertex stage again with transform feedback of
// gl_Position, gives it the program's uniforms, and runs it over the same
// vertices with the rasterizer off (the same way on the desktop and in
// WebGL2: points drawn as arrays, which both allow with transform feedback).
// GL's state is left as the draw left it.
#include "Shadow.h"

#include <array>
#include <functional>
#include <vector>

using ClipPosition = std::array<float, 4>; // x, y, z, w

struct CapturedPositions {
    bool captured = false;
    long long first = 0;                 // the first vertex's number
    std::vector<ClipPosition> positions; // of vertices first, first + 1, ...
};

// The clip positions of vertices `first` to `first + count - 1` under `program`
// (current, linked) and the bound vertex array; nothing captured when GL cannot
// run the replay (a stage the recorder did not see, a driver without it).
CapturedPositions CapturePositions(GLuint program, const ProgramShadow& shadow, long long first,
                                   long long count);

// Whether any fragment of the draw that `redraw` makes again survives the
// rasterizer, the scissor box and the fragment stage (its discard): the draw
// replayed with the colour, depth and stencil writes off and the depth and
// stencil tests off, counted by a GL_ANY_SAMPLES_PASSED query. 1 yes, 0 no,
// -1 where GL cannot say at once (WebGL gives a query's answer only after the
// frame). GL's state is left as the draw left it.
int AnyFragmentSurvives(const std::function<void()>& redraw);
