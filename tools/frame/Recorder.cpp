#include "Recorder.h"

#include "GlCallCheck.h"
#include "GlState.h"
#include "Picture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The callers of the call being made, outermost first: the CalledFrom
// arguments alive now. A fixed array: they come and go on every wrapper call,
// recorded or not.
struct Caller {
    const char* file;
    int line;
};
constexpr int kMaxCallers = 32;
Caller callers[kMaxCallers];
int callerCount = 0;

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The function's name as a reader writes it: "Shader::SetUniformVec4" of
// "void Shader::SetUniformVec4(const string&, float, float, float, float)".
std::string FunctionName(const char* signature) {
    std::string name(signature, std::strcspn(signature, "("));
    const std::size_t space = name.rfind(' ');
    return space == std::string::npos ? name : name.substr(space + 1);
}

bool SameLines(const CallRow& a, const CallRow& b) {
    if (a.call != b.call || a.place.file != b.place.file || a.place.line != b.place.line ||
        a.callers.size() != b.callers.size())
        return false;
    for (std::size_t i = 0; i < a.callers.size(); ++i) {
        if (a.callers[i].file != b.callers[i].file || a.callers[i].line != b.callers[i].line)
            return false;
    }
    return true;
}

struct Recorder {
    FrameRecord record;
    RecordDone done = nullptr;
    bool keeping = false;
    bool fromStart = false;
    // Frames that have begun (frame 0 with the program), and the one whose
    // beginning ends the record.
    int framesBegun = 1;
    int endsAtFrame = -1;
    // The last call was a swap, or a poll after one: the next other call begins a frame.
    bool frameEnding = false;
    std::vector<StateCell> lastState;
    // glValidateProgram replaces a program's info log with its own (Mesa's is
    // empty), so the log of a link that failed is read right after glLinkProgram,
    // recorded or not, and shown with the program from then on: "programs/N/link log".
    std::vector<StateCell> linkLogs;

    void KeepLinkLogs(const std::vector<StateCell>& state) {
        for (const StateCell& cell : state) {
            if (cell.first.rfind("programs/", 0) != 0 || !EndsWith(cell.first, "/info log"))
                continue;
            const std::string key = cell.first.substr(0, cell.first.size() - 8) + "link log";
            linkLogs.erase(std::remove_if(linkLogs.begin(), linkLogs.end(),
                                          [&](const StateCell& old) { return old.first == key; }),
                           linkLogs.end());
            linkLogs.emplace_back(key, cell.second);
        }
    }

    // The kept link logs of the programs that are there and did not link.
    void AddLinkLogs(std::vector<StateCell>& state) const {
        for (const StateCell& log : linkLogs) {
            const std::string status = log.first.substr(0, log.first.size() - 8) + "link status";
            const auto at = std::find_if(state.begin(), state.end(),
                                         [&](const StateCell& cell) { return cell.first == status; });
            if (at != state.end() && at->second == "not linked")
                state.insert(at + 1, log);
        }
    }

    void FrameBegins() {
        const int frame = framesBegun++;
        if (done == nullptr)
            return;
        if (frame == endsAtFrame) {
            Finish();
            return;
        }
        keeping = true;
        record.sections.push_back({"frame " + std::to_string(frame), frame, {}});
    }

    void Finish() {
        keeping = false;
        if (fromStart)
            SplitSetUp();
        RecordDone call = done;
        done = nullptr;
        call(record);
    }

    // The first section holds the set-up and frame 0: frame 0 begins at the first
    // call made from the same lines as frame 1's first call.
    void SplitSetUp() {
        if (record.sections.size() < 2 || record.sections[1].rows.empty())
            return;
        std::vector<CallRow>& rows = record.sections[0].rows;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (!SameLines(rows[i], record.sections[1].rows.front()))
                continue;
            RecordSection frame0{"frame 0", 0, {rows.begin() + static_cast<std::ptrdiff_t>(i), rows.end()}};
            rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i), rows.end());
            record.sections.insert(record.sections.begin() + 1, std::move(frame0));
            return;
        }
    }

    void Keep(const char* callText, const char* file, int line, const char* function, GLenum error) {
        CallRow row;
        row.call = callText;
        row.place = {file, line};
        row.function = FunctionName(function);
        for (int i = 0; i < callerCount && i < kMaxCallers; ++i)
            row.callers.push_back({callers[i].file, callers[i].line});
        row.error = error;
        row.state = ReadGlState();
        if (StartsWith(callText, "glLinkProgram"))
            KeepLinkLogs(row.state);
        AddLinkLogs(row.state);
        // The first row of a record from the start has no earlier state to compare with.
        if (!lastState.empty())
            row.changed = ChangedCells(lastState, row.state);
        lastState = row.state;
        if (StartsWith(callText, "glClear") || StartsWith(callText, "glDraw"))
            row.picture = FramebufferPicture();
        if (record.glVersion.empty()) {
            const GLubyte* version = glGetString(GL_VERSION);
            record.glVersion = version ? reinterpret_cast<const char*>(version) : "";
        }
        record.sections.back().rows.push_back(std::move(row));
    }

    void Call(const char* callText, const char* file, int line, const char* function, GLenum error) {
        const bool swap = StartsWith(callText, "glfwSwapBuffers");
        const bool poll = StartsWith(callText, "glfwPollEvents");
        if (frameEnding && !swap && !poll)
            FrameBegins();
        frameEnding = swap || (frameEnding && poll);
        if (keeping)
            Keep(callText, file, line, function, error);
        else if (StartsWith(callText, "glLinkProgram"))
            KeepLinkLogs(ReadProgramCells());
        else if (done != nullptr && swap)
            // The state the next frame's first call is compared with.
            lastState = ReadGlState();
    }
};

Recorder& TheRecorder() {
    static Recorder recorder;
    return recorder;
}

} // namespace

CalledFrom::CalledFrom(const char* file, int line) {
    if (callerCount < kMaxCallers)
        callers[callerCount] = {file, line};
    ++callerCount;
}

CalledFrom::~CalledFrom() {
    --callerCount;
}

bool RecordGlCall(const char* callText, const char* file, int line, const char* function) {
    const GLenum error = ReportedGlError(callText, file, line);
    TheRecorder().Call(callText, file, line, function, error);
    return error == GL_NO_ERROR;
}

void RecordFromStart(int frames, RecordDone done) {
    Recorder& recorder = TheRecorder();
    recorder.done = done;
    recorder.fromStart = true;
    recorder.keeping = true;
    // Frame 0 shares the set-up's section until frame 1 shows where it began.
    recorder.record.sections = {{"set-up", -1, {}}};
    recorder.endsAtFrame = recorder.framesBegun - 1 + frames;
}

void RecordNextFrame(RecordDone done) {
    Recorder& recorder = TheRecorder();
    if (recorder.done != nullptr)
        return;
    recorder.done = done;
    recorder.fromStart = false;
    recorder.endsAtFrame = recorder.framesBegun + 1;
    recorder.record = {};
    recorder.lastState.clear();
}

void FinishRecord() {
    Recorder& recorder = TheRecorder();
    if (recorder.done != nullptr)
        recorder.Finish();
}
