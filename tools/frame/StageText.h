#pragma once

// What a stage's GLSL text says of a name, comments left out: whether a
// stage writes what GL leaves undefined unwritten (gl_Position, a fragment
// output), and which uniforms it declares. Read from the text the program
// handed GL, as the shadow keeps it.
#include <string>
#include <vector>

// The text without its comments, each comment a space (so lines and words keep apart).
std::string Uncommented(const std::string& source);

// How often `identifier` stands in `text` as a whole word.
int Occurrences(const std::string& text, const std::string& identifier);

// The names of the `out` variables a fragment stage declares ("layout(location = 0) out vec4 color;").
std::vector<std::string> Outputs(const std::string& text);

// Whether the text declares a uniform of that name ("uniform vec4 u_Color;", or among several names).
bool DeclaresUniform(const std::string& text, const std::string& name);
