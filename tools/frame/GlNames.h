#pragma once

// GL's names for the values the record holds, and the byte helpers its
// pictures and buffers need.
#include <string>
#include <vector>

// GL's name of an enum value the program or a learner's first edits use
// ("GL_TRIANGLES"), or nullptr for one this table does not know.
const char* GlEnumName(unsigned int value);

// The value of a name GlEnumName gives, 0 for another.
unsigned int GlEnumValue(const std::string& name);

// The names of a glClear mask's bits ("GL_COLOR_BUFFER_BIT"), and the value of
// any bit this table does not know.
std::vector<std::string> GlBitNames(unsigned int bits);

// The components of a GLSL input or uniform type (GL_FLOAT_VEC2: 2), 0 for an
// unknown one; and whether its components are integers.
int GlslComponents(unsigned int type);
bool GlslIntegerType(unsigned int type);

// The bytes of an index or attribute component type (GL_UNSIGNED_SHORT: 2), 0 for another.
int GlTypeBytes(unsigned int type);

std::string Base64(const std::string& bytes);
