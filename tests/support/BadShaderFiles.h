#pragma once

// The bad shader files the program is tried on, with what it must write for each:
// one table for the Linux program and for the Windows one.
#include <ostream>
#include <string>
#include <vector>

enum class Close { ByProbe, ByWindowManagerRequest };

// What the quad's centre shows on every frame, where the case says (a program
// that did not link draws nothing; Mesa links a program from one good stage).
enum class Shows { Unchecked, Black, White };

// What stands where the program looks for its shader file.
enum class Place {
    File,       // a file holding `content`
    Nothing,    // no file at all
    Folder,     // a folder
    Fifo,       // a FIFO that nothing writes to
    Link,       // a symbolic link to `content`
    Unreadable, // a file holding `content` that the program's user may not read
};

struct BadFile {
    const char* name;
    Place place;
    std::string content;
    // The reason the program gives on standard error, after the file's name, or ""
    // when it says nothing there.
    std::string problem;
    // The program's output as events (see OutputEvents): at set-up, then each frame.
    std::vector<std::string> setUp;
    std::vector<std::string> eachFrame;
    Close close = Close::ByProbe;
    Shows shows = Shows::Unchecked;
    // The lines of the file that standard error names for a stage that failed to
    // compile ("res/shaders/Basic.shader:LINE:..."), one entry per line written.
    std::vector<int> compileErrorsAt = {};
};

std::ostream& operator<<(std::ostream& out, const BadFile& testCase);

const std::vector<BadFile>& BadShaderFiles();
// The cases that only POSIX systems have (FIFOs, devices, links, permissions).
bool IsPosixOnly(const BadFile& testCase);

// Lays the case out under `folder` where the program looks for its shader file.
void LayOut(const BadFile& testCase, const std::string& folder);
