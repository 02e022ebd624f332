// quilvane-frame on the desktop: the program, recording its set-up, frames 0
// and 1 and its tear-down (the recorder closes the window after frame 1). It
// writes into QUILVANE_FRAME_DIR (by default build/frame, under the working
// directory): record.json, the rows in the compiler's FILE:LINE form
// (rows.txt), and index.html, the report, which needs nothing beside it.
// ./scripts/run.sh --frame runs it.
#include "FrameRecord.h"
#include "FrameReport.h"
#include "Recorder.h"
#include "Sources.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

constexpr int kFramesRecorded = 2;

bool WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    file.close();
    if (!file)
        std::cerr << "quilvane-frame: cannot write " << path.string() << std::endl;
    return static_cast<bool>(file);
}

void WriteRecord(const nlohmann::json& record) {
    const char* folder = std::getenv("QUILVANE_FRAME_DIR");
    const std::filesystem::path out = folder && *folder ? folder : "build/frame";
    std::error_code error;
    std::filesystem::create_directories(out, error);
    nlohmann::json withSources = record;
    // The report shows each row's C++ lines, as the program was built.
    for (int i = 0; i < kSourceCount; ++i)
        withSources["sources"][kSources[i].path] = kSources[i].text;
    const std::string json = RecordText(withSources);
    if (WriteFile(out / "record.json", json) && WriteFile(out / "rows.txt", PrintedRows(record)))
        WriteFile(out / "index.html", FrameReportHtml(json));
}

// Before main: the record begins with the program's first call. A program
// that ends before its tear-down leaves what it made.
const bool kRecording = [] {
    Recorder::RecordFromStart(kFramesRecorded, WriteRecord);
    std::atexit(Recorder::FinishRecord);
    return true;
}();

} // namespace
