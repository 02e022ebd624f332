#pragma once

#include "FrameRecord.h"

#include <vector>

// The GL state a row shows, read back from GL (never tracked by hand): the
// current program (its link status, its log when it did not link, its active
// uniforms and their values), the bound vertex array (its element buffer and
// the attributes it enables or points at a buffer), the array buffer binding
// and the viewport. Reading it changes no GL state; errors its reads raise
// are drained, so the next check sees only its own call's.
std::vector<StateCell> ReadGlState();
