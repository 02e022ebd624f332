// The recorder in the page's recorder program (program-frame.html, which the
// page starts when the visitor first asks for a frame): started for a record,
// it records its set-up and first frame; later, the page asks for the next
// frame (quilvane_record_next_frame, called from program.html). Each record
// goes back to the page as JSON (quilvaneFrameRecorded, program.html's).
// The record's build of a visitor's edit (program-frame-cxx.html) has no
// Asyncify, so its loop cannot wait for the browser: it records its set-up and
// first frame, hands the record over, and stops there.
#include "FrameRecord.h"
#include "Recorder.h"

#include <emscripten.h>
#include <emscripten/eventloop.h>

namespace {

// clang-format off
EM_JS(void, HandRecordToPage, (const char* json), {
    if (typeof quilvaneFrameRecorded !== 'function') return;
    var record = JSON.parse(UTF8ToString(json));
    // The shader file the program read has the lines page.js put in for WebGL2:
    // a problem names the line as the visitor wrote it (quilvaneAsWritten, page.js's).
    record.sections.forEach(function(section) {
        section.rows.forEach(function(row) {
            (row.problems || []).forEach(function(problem) {
                problem.reason = problem.reason.split('\n').map(quilvaneAsWritten).join('\n');
            });
        });
    });
    quilvaneFrameRecorded(JSON.stringify(record));
});
EM_JS(int, StartedForARecord, (), {
    return Module['quilvaneRecordFromStart'] ? 1 : 0;
});
// A loader built without Asyncify has none to suspend the frame loop with.
EM_JS(int, RecordsOnce, (), {
    return typeof Asyncify === 'undefined' ? 1 : 0;
});
// clang-format on

void HandOver(const nlohmann::json& record) {
    HandRecordToPage(RecordText(record).c_str());
}

[[noreturn]] void HandOverAndStop(const nlohmann::json& record) {
    HandOver(record);
    // Back to the browser from inside the swap; the page runs the program again without its recorder.
    emscripten_unwind_to_js_event_loop();
}

// Before main, so that the record begins with the program's first call.
const bool kFromStart = [] {
    if (StartedForARecord() != 0)
        Recorder::RecordFromStart(1, RecordsOnce() != 0 ? HandOverAndStop : HandOver,
                                  Recorder::TearDown::Left);
    return true;
}();

} // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void quilvane_record_next_frame() {
    Recorder::RecordNextFrame(HandOver);
}
