// quilvane-frame on the desktop: the program, recording its set-up and frames
// 0 and 1, then closing its window. It writes into QUILVANE_FRAME_DIR (by
// default build/frame, under the working directory): record.json, the rows
// in the compiler's FILE:LINE form (rows.txt), and index.html, the report,
// which needs nothing beside it. ./scripts/run.sh --frame runs it.
#include "FrameRecord.h"
#include "FrameReport.h"
#include "Recorder.h"

#include <GLFW/glfw3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

constexpr int kFramesRecorded = 2;
bool exiting = false;

bool WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    file.close();
    if (!file)
        std::cerr << "quilvane-frame: cannot write " << path.string() << std::endl;
    return static_cast<bool>(file);
}

void WriteRecord(FrameRecord& record) {
    const char* folder = std::getenv("QUILVANE_FRAME_DIR");
    const std::filesystem::path out = folder && *folder ? folder : "build/frame";
    std::error_code error;
    std::filesystem::create_directories(out, error);
    const std::string json = RecordJson(record);
    if (WriteFile(out / "record.json", json) && WriteFile(out / "rows.txt", PrintedRows(record)))
        WriteFile(out / "index.html", FrameReportHtml(json));
    // The frames are recorded: the program ends as if its window were closed.
    // (At exit GLFW may be gone, and would say so.)
    if (!exiting)
        if (GLFWwindow* window = glfwGetCurrentContext())
            glfwSetWindowShouldClose(window, GLFW_TRUE);
}

void FinishAtExit() {
    exiting = true;
    FinishRecord();
}

// Before main: the record begins with the program's first checked call. A
// program that ends before frame 1 is over leaves what it made.
const bool kRecording = [] {
    RecordFromStart(kFramesRecorded, WriteRecord);
    std::atexit(FinishAtExit);
    return true;
}();

} // namespace
