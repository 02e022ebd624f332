#pragma once

#include "FrameRecord.h"

// The frame recorder: every GL_CHECKED call of a program built with
// QUILVANE_FRAME_RECORD passes through it (RecordGlCall, GlCallCheck.h). It
// keeps rows only when asked. A frame is the rows from the first call after
// a glfwSwapBuffers (and the glfwPollEvents right after it) to the next swap
// and its polls, as the program's loop makes them.

// Called once the record is whole; it may read and change it.
using RecordDone = void (*)(FrameRecord& record);

// From the next call on: the set-up, then `frames` frames (frames 0, 1, ...),
// then `done`. The set-up is told from frame 0 by frame 1's first call: frame
// 0 begins at the first call made from the same lines.
void RecordFromStart(int frames, RecordDone done);

// The next frame to begin, whole, then `done`.
void RecordNextFrame(RecordDone done);

// Ends a record under way now, with the rows it has (a program that ends early).
void FinishRecord();
