#pragma once

// Why GL raised a call's error, in words: the first of that call's error
// conditions (GL 3.3 core's, and in the page OpenGL ES 3.0's and WebGL 2's)
// that the state and the shadow show to hold, naming the earlier call that
// made it hold where the shadow knows it. A call that raised an error had no
// effect, so the state after it is the state it met.
#include "Shadow.h"

#include <nlohmann/json.hpp>

#include <string>

// `row` has its "error" and "state"; the sentence begins with GL's error:
// "GL_INVALID_OPERATION: glUniform1f sets a float, but ...".
std::string ErrorCause(const nlohmann::json& row, const Shadow& shadow);

// Why no program is in use, from the calls that left it so: "no glUseProgram
// came before it", "the last glUseProgram, frame 1 #5 (...), made it 0", or
// the glUseProgram that failed.
std::string NoProgramCause(const Shadow& shadow);

// "program 3, which did not link (set-up #30 (...)): <the log's first line>".
std::string NotLinked(GLuint name, const ProgramShadow& program);
