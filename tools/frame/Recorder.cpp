#include "Recorder.h"

#include "CallStack.h"
#include "GlNames.h"
#include "GlState.h"
#include "Picture.h"
#include "Problems.h"
#include "Shadow.h"

#include <GLFW/glfw3.h>

#include <cstring>

#include <deque>
#include <string>
#include <utility>
#include <vector>

using nlohmann::json;

namespace Recorder {
namespace {

// The check's own unit: its glGetError calls are the check's, not the program's.
constexpr const char* kCheckUnit = "src/GlCallCheck.cpp";

struct TheRecorder {
    Shadow shadow;
    // GL's errors in GL's order, until the program asks for them: each with
    // whether a call the record traces raised it (it is on that call's row)
    // or one it does not (taken from GL before the next traced call).
    struct PendingError {
        GLenum code;
        bool traced;
    };
    std::deque<PendingError> pendingErrors;
    // The last row recorded, and errors of calls the record does not trace that
    // the program took since: the next row says so.
    Origin lastRow;
    bool lastAskedUntraced = false; // the error NextGlError last gave came from such a call
    std::vector<std::pair<GLenum, bool>> untracedTaken; // the error, and whether a drain threw it away
    std::vector<std::string> driverWords;
    json record;
    RecordDone done = nullptr;
    bool keeping = false;
    bool thenTearDown = false;
    bool inLoop = false;
    bool swapped = false;
    bool glLoaded = false; // GL can be asked (after glewInit)
    int frame = -1;        // the frame under way; -1 in the set-up
    int endsAtFrame = -1;
    json lastState;
    // The framebuffer as the last clear or draw left it, until a swap.
    Pixels lastPixels;
};

TheRecorder& The() {
    static TheRecorder recorder;
    return recorder;
}

json& Rows() {
    return The().record["sections"].back()["rows"];
}

void Finish() {
    TheRecorder& r = The();
    r.keeping = false;
    RecordDone done = r.done;
    r.done = nullptr;
    if (done != nullptr)
        done(r.record);
}

void BeginFrame() {
    TheRecorder& r = The();
    r.swapped = false;
    ++r.frame;
    if (r.done == nullptr)
        return;
    if (r.frame == r.endsAtFrame) {
        if (!r.thenTearDown) {
            Finish();
            return;
        }
        // The frames are recorded: the program ends as if its window were
        // closed, and its tear-down is the record's last section.
        r.record["sections"].push_back({{"name", "tear-down"}, {"frame", nullptr}, {"rows", json::array()}});
        if (GLFWwindow* window = glfwGetCurrentContext())
            glfwSetWindowShouldClose(window, GLFW_TRUE);
        return;
    }
    if (!r.keeping) {
        // A record of the next frame: the state it starts from.
        r.lastState = ReadGlState(r.shadow);
        r.keeping = true;
    }
    r.record["sections"].push_back(
        {{"name", "frame " + std::to_string(r.frame)}, {"frame", r.frame}, {"rows", json::array()}});
}

#ifndef __EMSCRIPTEN__
// What the driver says of the calls in a debug context (the desktop's).
void GLAPIENTRY KeepDriverWords(GLenum /*source*/, GLenum type, GLuint /*id*/, GLenum /*severity*/,
                                GLsizei length, const GLchar* message, const void* /*user*/) {
    if (type != GL_DEBUG_TYPE_ERROR && type != GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR)
        return;
    The().driverWords.emplace_back(message,
                                   length >= 0 ? static_cast<std::size_t>(length) : std::strlen(message));
}
#endif

// The place of the innermost frame outside the check, where the call is written.
const json* WrapperFrame(const json& stack) {
    for (auto frame = stack.rbegin(); frame != stack.rend(); ++frame) {
        if ((*frame)["file"] != kCheckUnit)
            return &*frame;
    }
    return nullptr;
}

json StackJson(const std::vector<SourceFrame>& frames) {
    json stack = json::array();
    for (const SourceFrame& frame : frames)
        stack.push_back({{"file", frame.file}, {"line", frame.line}, {"function", frame.function}});
    return stack;
}

// A row as later rows name it: "set-up #8 (src/Main.cpp:50, in VertexBuffer::VertexBuffer)".
Origin RowOrigin(const std::string& section, std::size_t n, const json& stack) {
    Origin origin;
    origin.row = section + " #" + std::to_string(n);
    if (!stack.empty()) {
        origin.place = stack.front()["file"].get<std::string>() + ":" + stack.front()["line"].dump();
        if (stack.back()["function"] != "main")
            origin.place += ", in " + stack.back()["function"].get<std::string>();
    }
    return origin;
}

} // namespace

// The errors GL holds now, taken out of GL.
std::vector<GLenum> TakeGlErrors() {
    std::vector<GLenum> errors;
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError())
        errors.push_back(error);
    return errors;
}

const char* DoesName(Does does) {
    switch (does) {
    case Does::Draws:
        return "draws";
    case Does::Clears:
        return "clears";
    case Does::Binds:
        return "binds";
    case Does::Creates:
        return "creates";
    case Does::Deletes:
        return "deletes";
    case Does::Sets:
        return "sets";
    case Does::Builds:
        return "builds";
    case Does::Asks:
        return "asks";
    case Does::Errors:
        return "errors";
    case Does::Presents:
        return "presents";
    case Does::Polls:
        return "polls";
    case Does::Other:
        break;
    }
    return "other";
}

namespace {

// The call's GL error, its driver's words, and whether it is the check's own glGetError.
void MarkErrors(json& row, const std::vector<GLenum>& errors, const std::vector<std::string>& words) {
    if (!errors.empty())
        row["error"] = {{"code", errors.front()},
                        {"name", GlEnumName(errors.front()) ? GlEnumName(errors.front()) : ""}};
    if (!words.empty())
        row["driver"] = words;
    const json& stack = row["stack"];
    if (!stack.empty() && stack.back()["file"] == kCheckUnit)
        row["check"] = stack.back()["function"].get<std::string>().find("ClearGlErrors") != std::string::npos
                           ? "drain"
                           : "report";
}

// What GL holds after the call: the state and what the call changed of it,
// the picture after a clear or a draw, and the problems the record finds.
void ReadAfter(json& row, Does does) {
    TheRecorder& r = The();
    row["state"] = ReadGlState(r.shadow);
    row["changes"] = StateChanges(r.lastState, row["state"]);
    r.lastState = row["state"];
    Pixels pixels;
    if (does == Does::Clears || does == Does::Draws) {
        pixels = ReadFramebuffer();
        row["picture"] = PngDataUrl(pixels);
    }
    if (r.record["glVersion"].is_null() || r.record["glVersion"] == "") {
        const GLubyte* version = glGetString(GL_VERSION);
        r.record["glVersion"] = version ? reinterpret_cast<const char*>(version) : "";
    }
    FindProblems(row, r.shadow, r.lastPixels.Empty() ? nullptr : &r.lastPixels, pixels);
    if (!pixels.Empty())
        r.lastPixels = std::move(pixels);
}

} // namespace

void Called(const char* function, Does does, json arguments, json result) {
    TheRecorder& r = The();
    // The check's own ask for errors takes none: it gets them from NextGlError.
    const std::vector<GLenum> errors = does == Does::Errors ? std::vector<GLenum>{} : TakeGlErrors();
    for (const GLenum error : errors)
        r.pendingErrors.push_back({error, true});
    std::vector<std::string> words = std::move(r.driverWords);
    r.driverWords.clear();
    // A loop without glfwWindowShouldClose: the frame begins with its first GL call.
    if (r.swapped && does != Does::Polls && does != Does::Errors)
        BeginFrame();

    json row = {{"call", function}, {"does", DoesName(does)}, {"arguments", std::move(arguments)}};
    if (!result.is_null())
        row["result"] = std::move(result);
    const GLenum error = errors.empty() ? GL_NO_ERROR : errors.front();
    if (!r.keeping) {
        r.shadow.Follow(row, Origin{}, error);
        TakeGlErrors();
        r.driverWords.clear();
        return;
    }
    // The row's number, and its name where later rows point back to it ("set-up #47").
    const std::string section = r.record["sections"].back()["name"];
    const std::size_t n = Rows().size() + 1;
    row["n"] = n;
    row["stack"] = StackJson(SourceStack());
    const Origin origin = RowOrigin(section, n, row["stack"]);
    r.shadow.Follow(row, origin, error);
    MarkErrors(row, errors, words);
    if (r.glLoaded) {
        ReadAfter(row, does);
        // The recorder's own reads leave GL as the call left it.
        TakeGlErrors();
        r.driverWords.clear();
    }
    if (does == Does::Errors && row.contains("check") && row["result"]["value"] != GL_NO_ERROR &&
        r.lastAskedUntraced)
        r.untracedTaken.emplace_back(row["result"]["value"].get<GLenum>(), row["check"] == "drain");
    if (!row.contains("check")) {
        // What the program's checks took since the last row, from calls not in the record.
        for (const auto& [code, drained] : r.untracedTaken) {
            const char* name = GlEnumName(code);
            json& problems = row["problems"];
            if (!problems.is_array())
                problems = json::array();
            problems.push_back(
                {{"reason", std::string("a call the record does not trace, made after ") + r.lastRow.Text() +
                                ", raised " + (name != nullptr ? name : std::to_string(code)) + ", which " +
                                (drained ? "GL_CHECKED's drain before this call threw away unreported"
                                         : "GL_CHECKED reported")}});
        }
        r.untracedTaken.clear();
        r.lastRow = origin;
    }
    Rows().push_back(std::move(row));
}

void BeforeCall() {
    // Errors GL holds now were raised by calls the record does not trace.
    for (const GLenum error : TakeGlErrors())
        The().pendingErrors.push_back({error, false});
}

GLenum NextGlError() {
    TheRecorder& r = The();
    BeforeCall();
    r.lastAskedUntraced = false;
    if (r.pendingErrors.empty())
        return GL_NO_ERROR;
    const TheRecorder::PendingError error = r.pendingErrors.front();
    r.pendingErrors.pop_front();
    r.lastAskedUntraced = !error.traced;
    return error.code;
}

void GlLoaded() {
    The().glLoaded = true;
#ifndef __EMSCRIPTEN__
    if (glDebugMessageCallback == nullptr)
        return;
    GLint flags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    if ((flags & GL_CONTEXT_FLAG_DEBUG_BIT) == 0)
        return;
    glEnable(GL_DEBUG_OUTPUT);
    // The words arrive inside the call that earned them, so they stay with its row.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(KeepDriverWords, nullptr);
    TakeGlErrors();
#endif
}

void FrameMayBegin() {
    TheRecorder& r = The();
    if (!r.inLoop) {
        r.inLoop = true;
        BeginFrame();
    } else if (r.swapped) {
        BeginFrame();
    }
}

void Swapped() {
    The().swapped = true;
    // The back buffer's pixels are undefined after a swap.
    The().lastPixels = {};
}

void Checked(const char* callText, const char* file, int line) {
    TheRecorder& r = The();
    if (!r.keeping)
        return;
    json& rows = Rows();
    // Back over this check's calls, to the drain that began it.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        const json* at = WrapperFrame((*row)["stack"]);
        if (at == nullptr || (*at)["file"] != file || (*at)["line"] != line)
            continue;
        if (row->contains("check")) {
            if ((*row)["check"] == "drain")
                break;
            continue;
        }
        if (!row->contains("checked"))
            (*row)["checked"] = {{"text", callText}, {"file", file}, {"line", line}};
    }
}

void RecordFromStart(int frames, RecordDone done, TearDown tearDown) {
    TheRecorder& r = The();
    r.done = done;
    r.thenTearDown = tearDown == TearDown::Recorded;
    r.keeping = true;
    r.record = {
        {"schema", "quilvane-frame-record/3"},
        {"glVersion", ""},
        {"sections", json::array({{{"name", "set-up"}, {"frame", nullptr}, {"rows", json::array()}}})}};
    r.endsAtFrame = r.frame + 1 + frames;
}

void RecordNextFrame(RecordDone done) {
    TheRecorder& r = The();
    if (r.done != nullptr)
        return;
    r.done = done;
    r.thenTearDown = false;
    r.endsAtFrame = r.frame + 2;
    r.record = {{"schema", "quilvane-frame-record/3"}, {"glVersion", ""}, {"sections", json::array()}};
}

void FinishRecord() {
    if (The().done != nullptr)
        Finish();
}

} // namespace Recorder
