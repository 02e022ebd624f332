#pragma once

// Why a draw drew what it did: GL's steps in order (the program, the vertex
// array and its elements, each vertex input, the uniforms, the positions the
// vertex stage produced, the viewport, scissor and colour mask, and the
// pixels), each against the state after the draw and the shadow. A step that
// lost or changed the draw adds a problem naming its cause, and the row of the
// earlier call that made it so. Nothing is said of a step the recorder cannot
// see: each sentence follows from what it read.
//
// The row gets "reads" (the indices, each attribute's values and each vertex's
// clip position, per vertex drawn), and "pixels" ({"changed", "of"}) where the
// framebuffer before the draw is known.
#include "Picture.h"
#include "Shadow.h"

#include <nlohmann/json.hpp>

// `before` is the framebuffer as the draw met it, or nullptr where the record
// does not know it (after a swap, before any clear).
void FollowDraw(nlohmann::json& row, const Shadow& shadow, const Pixels* before, const Pixels& after);
