// The recorder in the page's recorder program (program-frame.html, which the
// page starts when the visitor first asks for a frame): the page asks for the
// next frame (quilvane_record_next_frame, called from program.html), and the
// frame's record goes back to it as JSON (quilvaneFrameRecorded, program.html's).
#include "Recorder.h"

#include <emscripten.h>

namespace {

// clang-format off
EM_JS(void, HandRecordToPage, (const char* json), {
    if (typeof quilvaneFrameRecorded === 'function') quilvaneFrameRecorded(UTF8ToString(json));
});
// clang-format on

void HandOver(const nlohmann::json& record) {
    HandRecordToPage(record.dump().c_str());
}

} // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void quilvane_record_next_frame() {
    Recorder::RecordNextFrame(HandOver);
}
