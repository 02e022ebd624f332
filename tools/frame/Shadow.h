#pragma once

// What the recorder keeps of GL objects from the calls it follows, where GL
// cannot be asked later: each stage's source and compile log (a shader is
// gone once the program links), each program's link log (glValidateProgram
// replaces it), the names asked of each program's uniforms, and each buffer's
// bytes (WebGL cannot read a buffer back).
#include <GL/glew.h>

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

struct ShaderShadow {
    GLenum type = 0;
    std::string source;
    bool compiled = false;
    bool compileTried = false;
    std::string log;
    std::string compiledAt; // the row of its glCompileShader ("set-up #4"), when recorded
};

struct ProgramShadow {
    std::vector<ShaderShadow> stages; // as attached
    bool linkTried = false;
    bool linked = false;
    std::string log;
    std::string linkedAt;
    std::map<std::string, GLint> asked; // glGetUniformLocation's answers
};

struct Shadow {
    std::map<GLuint, ShaderShadow> shaders;
    std::map<GLuint, ProgramShadow> programs;
    std::map<GLuint, std::string> buffers;
    std::map<GLuint, nlohmann::json> vertexArrays; // each as last read while bound
    // The last stage that did not compile, for the glAttachShader(program, 0) it leads to.
    ShaderShadow lastFailedStage;

    // Takes in a call's row (its "call", "arguments" and "result"), made at `label`.
    void Follow(const nlohmann::json& row, const std::string& label);
};

// An argument's value in a row, by its name (null when there is none).
const nlohmann::json& Argument(const nlohmann::json& row, const char* name);

// The stage's name in a reader's words: "vertex", "fragment".
const char* StageName(GLenum type);
