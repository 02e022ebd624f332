#pragma once

// What GL does not say: the row's "problems", each {"reason": "..."} in a
// learner's words, and at a draw what it reads ("reads": the indices, and each
// enabled attribute's values per vertex). Called with the row's state read.
#include "Shadow.h"

#include <nlohmann/json.hpp>

void FindProblems(nlohmann::json& row, const Shadow& shadow);
