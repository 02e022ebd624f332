#pragma once

// The GL state a row shows, read back from GL after the call: the bindings
// (program, vertex array, array buffer), the viewport and clear colour; every
// program the recorder has seen created, with its link status and log, its
// stages' sources, and its active attributes and uniforms (with values); every
// vertex array (the bound one read now, the others as last read while bound),
// with its element buffer and attributes; and every buffer's size. Reading it
// changes no GL state; the errors its reads raise are the recorder's to drain.
#include "Shadow.h"

#include <nlohmann/json.hpp>

nlohmann::json ReadGlState(Shadow& shadow);

// What the call did to the state: each leaf that differs from `before`, or is
// new, is "set"; the cells of the program or vertex array that became bound,
// and did not change, are "shown". [{"path": "programs/3/linked", "how": "set"}, ...]
nlohmann::json StateChanges(const nlohmann::json& before, const nlohmann::json& after);
