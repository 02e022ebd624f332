#pragma once

// The bad shader files the program is tried on, with what it must write for each:
// one table for the Linux program and for the Windows one.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

enum class Close { ByProbe, ByWindowManagerRequest };

struct BadFile {
    const char* name;
    // nullopt: no file at all; "/": a folder in the file's place.
    std::optional<std::string> content;
    // The program's output as events (see OutputEvents): at set-up, then each frame.
    std::vector<std::string> setUp;
    std::vector<std::string> eachFrame;
    Close close = Close::ByProbe;
};

std::ostream& operator<<(std::ostream& out, const BadFile& testCase);

const std::vector<BadFile>& BadShaderFiles();

// Lays the case out under `folder` where the program looks for its shader file.
void LayOut(const BadFile& testCase, const std::string& folder);
