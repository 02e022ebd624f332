#pragma once

// What the program writes, as the tests know it: every message format is spelled
// out here once, and the tests compare against these.
#include "Files.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

inline const std::string kVersionPrefix = "OpenGL version: ";
inline const std::string kFailedVertex = "Failed to compile vertex shader";
inline const std::string kFailedFragment = "Failed to compile fragment shader";
inline const std::string kColourWarning = "Warning: uniform 'u_Color' does not exist!";

std::string UniformWarning(const std::string& name);

// Standard error: why the shader file at `path` (relative to `workingDirectory`
// when that is not empty) cannot be used.
std::string ShaderFileProblem(const std::string& path, const std::string& workingDirectory,
                              const std::string& reason);
inline const std::string kNotARegularFile = "not a regular file";
inline const std::string kUtf16Text = "UTF-16 text (save it as UTF-8)";
// A readable file without a stage's directive line.
inline const std::string kNoVertexDirective = "no \"#shader vertex\" line (the vertex stage is empty)";
inline const std::string kNoFragmentDirective = "no \"#shader fragment\" line (the fragment stage is empty)";
inline const std::string kNoDirectives =
    "no \"#shader vertex\" or \"#shader fragment\" line (both stages are empty)";
std::string LargerThan(size_t bytes);
// The lines of standard error that are the program's own (the shader file's
// problems, GLFW's errors), in order; a driver's own lines are left out.
std::vector<std::string> ProgramErrorLines(const std::vector<std::string>& errLines);
inline std::vector<std::string> ProgramErrorLines(const std::string& err) {
    return ProgramErrorLines(SplitLines(err));
}
// The line numbers of standard error's "FILE:LINE:..." lines for `file` (a
// failed compile, as the file's own lines), in order.
std::vector<int> FileLinesNamed(const std::vector<std::string>& errLines, const std::string& file);
inline std::vector<int> FileLinesNamed(const std::string& err, const std::string& file) {
    return FileLinesNamed(SplitLines(err), file);
}

// Call texts the shader's failures are reported under.
inline const std::string kAttachVs = "glAttachShader(program, vs)";
inline const std::string kAttachFs = "glAttachShader(program, fs)";
inline const std::string kUseProgram = "glUseProgram(m_RendererID)";
inline const std::string kLookUp = "unsigned int location = glGetUniformLocation(m_RendererID, name.c_str())";
inline const std::string kSetColour = "glUniform4f(GetUniformLocation(name), v0, v1, v2, v3)";

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b);

// A program that did not link: binding it fails, so do the colour's look-up and
// set, at set-up and in every frame (as events, see OutputEvents).
inline const std::vector<std::string> kUnlinkedSetUpTail = {kUseProgram, kLookUp, kColourWarning, kSetColour};
inline const std::vector<std::string> kUnlinkedFrame = {kUseProgram, kSetColour};
// No stage compiles (no shader file, say): both failures, both attach reports, then an unlinked program.
inline const std::vector<std::string> kNoStages =
    Concat({kFailedVertex, kFailedFragment, kAttachVs, kAttachFs}, kUnlinkedSetUpTail);

// Every call text the program reports under, as its source spells them.
extern const std::set<std::string> kCallTexts;

// One GL error report: "[OpenGL Error] (code): call text file:line".
struct Report {
    unsigned code = 0;
    std::string callText;
    std::string file;
    int line = 0;
};

// The report line for these values, without its line feed.
std::string ReportLine(const Report& report);
// The parts of a report line, or nullopt for any other line. A file name may hold
// spaces, so the call text is the longest known one that fits, else up to the last space.
std::optional<Report> ParseReport(const std::string& line);
// The first report among `lines`: the first check that failed.
std::optional<Report> FirstReport(const std::vector<std::string>& lines);

// The program's output as a list of events: each report becomes its call text,
// each other line of the program's stays as it is, and the driver's log lines
// after a compile failure are left out. The version line must come first and is
// left out too; anything else unknown stays, so that a comparison shows it.
std::vector<std::string> OutputEvents(const std::vector<std::string>& lines);

// Expects standard error to hold, of the program's own lines, just GLFW's reason
// for error `code`: its code and a description (none at all for code 0).
void ExpectGlfwReason(const std::vector<std::string>& errLines, int code);

// Expects a run's output to be the version line, then exactly `setUp`, then
// `eachFrame` once per frame drawn: `frames` times, or any number of times when
// frames is nullopt (a run closed from outside).
void ExpectOutput(const std::vector<std::string>& lines, const std::vector<std::string>& setUp,
                  const std::vector<std::string>& eachFrame, std::optional<int> frames);
