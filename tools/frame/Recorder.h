#pragma once

// The frame recorder. The recorder's build of src/ reaches it through the
// traced calls (Traced.h, Traced.cpp) and through the check's link seam
// (CheckSeam.cpp); src/ itself knows nothing of it. It follows every call
// from the start, and keeps rows only when asked: a row is the call with its
// typed arguments and result, the GL error it raised, the driver's words for
// it, GL_CHECKED's text where the call was checked, the src/ lines on the
// call stack, the GL state after it, what it set and what it brought into
// view, a picture after a clear or a draw, and the problems GL does not
// report. docs/frame.md describes the record's JSON.
#include <nlohmann/json.hpp>

#include <GL/glew.h>

#include <vector>

namespace Recorder {

// What a traced call does to GL (TracedCalls.inc names each call's): the
// recorder takes a picture after a draw or a clear and follows a draw through
// GL's steps; the row says it as "does".
enum class Does {
    Draws,
    Clears,
    Binds,
    Creates,
    Deletes,
    Sets,
    Builds,
    Asks,
    Errors,
    Presents,
    Polls,
    Other
};
const char* DoesName(Does does);

// Traced.cpp's side.
void Called(const char* function, Does does, nlohmann::json arguments, nlohmann::json result);
GLenum NextGlError();
// Before each traced call: what GL holds then was raised by calls it does not trace.
void BeforeCall();
void GlLoaded();
// The loop's test: the set-up, or the frame that swapped, is over.
void FrameMayBegin();
void Swapped();

// The check's side: GL_CHECKED's text for the calls made at `file`:`line`.
void Checked(const char* callText, const char* file, int line);

// Called once the record is whole.
using RecordDone = void (*)(const nlohmann::json& record);

// From now on: the set-up, `frames` frames, then (the window closed by the
// recorder) the tear-down, and `done` at FinishRecord. Without the tear-down,
// `done` comes as the frame after them begins, and the program runs on.
enum class TearDown { Recorded, Left };
void RecordFromStart(int frames, RecordDone done, TearDown tearDown = TearDown::Recorded);
// The next frame to begin, whole, then `done`.
void RecordNextFrame(RecordDone done);
// Ends a record under way now, with the rows it has (a program that ends early).
void FinishRecord();

// The errors GL holds now, taken out of GL by the recorder's own untraced calls
// (the program's drain, ClearGlErrors, is traced in the recorder's build).
std::vector<GLenum> TakeGlErrors();

} // namespace Recorder
