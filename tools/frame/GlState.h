#pragma once

#include "FrameRecord.h"

#include <vector>

// The GL state a row shows, read back from GL (never tracked by hand): the
// current program (its active uniforms and their values, when it linked),
// every program GL knows (its link status, its log when it did not link), the
// bound vertex array (its element buffer and the attributes it enables or
// points at a buffer), the array buffer binding and the viewport. Reading it
// changes no GL state; errors its reads raise are drained, so the next check
// sees only its own call's.
std::vector<StateCell> ReadGlState();

// Only the "programs/N/..." cells: what a link that is not recorded needs.
std::vector<StateCell> ReadProgramCells();
