#pragma once

// What the recorder keeps of GL objects from the calls it follows, where GL
// cannot be asked later: each stage's source and compile log (a shader is
// gone once the program links), each program's link log (glValidateProgram
// replaces it), the names asked of each program's uniforms, and each buffer's
// bytes (WebGL cannot read a buffer back). And for each piece of state the
// record reasons about, the row that last set it, so that a problem can name
// the call that caused it.
#include <GL/glew.h>

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

// The row that made a piece of state what it is: "set-up #8", and where the
// learner's code made it ("src/Main.cpp:50, in VertexBuffer::VertexBuffer").
// Empty for a call made before the record began.
struct Origin {
    std::string row;
    std::string place;

    bool Known() const { return !row.empty(); }
    // "set-up #8 (src/Main.cpp:50, in VertexBuffer::VertexBuffer)", or `unknown`.
    std::string Text(const std::string& unknown = "a call before the record began") const;
};

struct ShaderShadow {
    GLenum type = 0;
    std::string source;
    bool compiled = false;
    bool compileTried = false;
    std::string log;
    std::string compiledAt; // the row of its glCompileShader ("set-up #4"), when recorded
    Origin compile;
};

struct ProgramShadow {
    std::vector<ShaderShadow> stages; // as attached
    bool linkTried = false;
    bool linked = false;
    std::string log;
    std::string linkedAt;
    Origin link;
    std::map<std::string, GLint> asked; // glGetUniformLocation's answers
    std::map<GLint, Origin> set;        // each uniform location set since the link, by its last setter
};

struct BufferShadow {
    std::string bytes;
    Origin sized; // the glBufferData that gave it its size
};

// A vertex array's attribute, as the calls that set it left it.
struct AttributeShadow {
    Origin pointer;           // its glVertexAttribPointer
    Origin enabled;           // its last glEnable- or glDisableVertexAttribArray
    GLuint pointerBuffer = 0; // the buffer its glVertexAttribPointer took
    Origin bufferDeleted;     // a glDeleteBuffers that took that buffer from it
};

struct VertexArrayShadow {
    std::map<GLuint, AttributeShadow> attributes;
    Origin elementBuffer; // the glBindBuffer(GL_ELEMENT_ARRAY_BUFFER) made while it was bound
};

struct Shadow {
    std::map<GLuint, ShaderShadow> shaders;
    std::map<GLuint, ProgramShadow> programs;
    std::map<GLuint, BufferShadow> buffers;
    std::map<GLuint, Origin> deletedBuffers;
    std::map<GLuint, VertexArrayShadow> vertexArrays;
    std::map<GLuint, nlohmann::json> vertexArrayStates; // each as last read while bound
    // The last stage that did not compile, for the glAttachShader(program, 0) it leads to.
    ShaderShadow lastFailedStage;

    // The last glUseProgram that took effect, and one that failed after it.
    Origin programUsed;
    Origin programUseFailed;
    GLuint programUseFailedName = 0;
    Origin vertexArrayBound;
    std::map<GLenum, Origin> bufferBound; // by target
    // The last glEnable or glDisable of each capability, and the last call of
    // each other setter of the fixed stages ("glViewport", "glBlendFunc", ...).
    std::map<GLenum, Origin> capabilities;
    std::map<std::string, Origin> setters;
    // The depth buffer's last glClear, and the draw before the latest: whether
    // a draw came between (by the order of the calls followed).
    long long followed = 0;
    Origin depthClear;
    long long depthClearedAt = -1; // -1: never cleared
    Origin previousDraw, lastDraw;
    long long previousDrawAt = -1, lastDrawAt = -1;
    GLbitfield lastClearMask = 0;
    Origin lastClear;

    // Takes in a call's row (its "call", "arguments" and "result"), made at
    // `at`, which raised `error` (GL_NO_ERROR for none). A call that raised an
    // error had no effect, so it changes nothing here.
    void Follow(const nlohmann::json& row, const Origin& at, GLenum error);
};

// An argument's value in a row, by its name (null when there is none).
const nlohmann::json& Argument(const nlohmann::json& row, const char* name);

// The stage's name in a reader's words: "vertex", "fragment".
const char* StageName(GLenum type);
