#pragma once

// The lines of src/ on the way to the call being made, read off the call
// stack of the recorder's build (built with line tables): outermost first, so
// the first is the learner's line and the last the wrapper's. Frames outside
// src/ (the recorder, GLFW, the C++ library) are left out.
#include <string>
#include <vector>

struct SourceFrame {
    std::string file; // "src/Shader.cpp"
    int line = 0;
    std::string function; // "Shader::Bind"
};

std::vector<SourceFrame> SourceStack();

// "Shader::Bind" of "Shader::Bind() const" or of its mangled name.
std::string PlainFunctionName(const std::string& name);

// "src/Shader.cpp" of a path whose folder is named src, else "".
std::string SourcePath(const std::string& path);
