#pragma once

#include <string>
#include <utility>
#include <vector>

// What the frame recorder keeps of one checked call, and of the calls of a
// stretch of the program (the set-up, a frame). Plain data: the recorder
// (Recorder.cpp) fills it in, the writers below turn it into the report's JSON
// and into the printed rows.

// A line of the program: "src/Main.cpp", 99.
struct SourcePlace {
    std::string file;
    int line = 0;
};

// One cell of the GL state read back after a call: a key such as "program",
// "program/link status" or "vertex array/attribute 0/stride", and its value as
// shown. The first part of a key is the table the report puts it in.
using StateCell = std::pair<std::string, std::string>;

struct CallRow {
    std::string call;     // the call's text, as GL_CHECKED received it
    SourcePlace place;    // where the call is
    std::string function; // the function it is in, "Shader::SetUniformVec4"
    // The lines that called into that function, outermost first; empty for a
    // call made in main itself.
    std::vector<SourcePlace> callers;
    unsigned int error = 0; // the GL error the check found (0: none)
    std::vector<StateCell> state;
    std::vector<std::string> changed; // keys of the cells this call changed
    std::string picture;              // after a clear or a draw: the framebuffer, a PNG data URL
};

struct RecordSection {
    std::string name; // "set-up", "frame 0", ...
    int frame = -1;   // the frame's number, or -1 for the set-up
    std::vector<CallRow> rows;
};

struct FrameRecord {
    std::string glVersion;
    std::vector<RecordSection> sections;
};

// The learner's own line of a row: the outermost caller, else the call's own place.
const SourcePlace& LearnersLine(const CallRow& row);

// GL's name of an error value ("GL_INVALID_OPERATION"), or "" for one it does not know.
const char* GlErrorName(unsigned int error);

// The keys of `after` whose value differs from `before`'s, or that `before` lacks.
std::vector<std::string> ChangedCells(const std::vector<StateCell>& before,
                                      const std::vector<StateCell>& after);

// The record as the report reads it.
std::string RecordJson(const FrameRecord& record);

// One line a row, in the compiler's form: the learner's line first, so that an
// IDE's terminal opens it ("src/Main.cpp:99: frame 0 #3 glUniform4f(...) ...").
std::string PrintedRows(const FrameRecord& record);
