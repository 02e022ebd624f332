#pragma once

// What GL does not say: the row's "problems", each {"reason": "..."} in a
// learner's words: a GL error with its cause, what the shadow shows wrong
// with a stage, a program or a uniform set, and at a draw the pipeline's
// steps (Pipeline.h). Called with the row's state read; `before` and `after`
// are the framebuffer around a draw.
#include "Picture.h"
#include "Shadow.h"

#include <nlohmann/json.hpp>

void FindProblems(nlohmann::json& row, const Shadow& shadow, const Pixels* before, const Pixels& after);
