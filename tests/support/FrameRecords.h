#pragma once

// What the frame recorder's program (quilvane-frame) writes, run and read
// back for the tests: the record's JSON, the printed rows and the report.
// Apart from the scene's data, so that an edit of the scene does not rebuild
// the PNG reader.
#include "ProgramRun.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

struct RecordedRun {
    RunResult run;
    bool readable = false; // record.json was there and was JSON
    nlohmann::json record;
    std::string json;   // record.json as written
    std::string rows;   // rows.txt
    std::string report; // index.html
};

// `frameProgram` run with `arguments` from a folder of its own that holds `shader` at `shaderPath`.
RecordedRun RecordFrames(const std::string& frameProgram, const std::string& shaderPath,
                         const std::string& shader, const std::vector<std::string>& arguments = {});

// Whether two texts hold the same JSON value.
bool SameJson(const std::string& a, const std::string& b);

// The centre pixel (r, g, b) of a PNG data URL; empty when it is none.
std::vector<int> PictureCentre(const std::string& dataUrl);
