/*
 * Turns GL's numeric constants into their names and back, gives the sizes of GLSL and GL component
 * types, and encodes bytes as base64. One constant table serves both name lookups, so a row added
 * to it works in both directions, while mask bits have a small table of their own because several
 * can be set at once. GLEW is included for its constants: no function here calls GL or keeps
 * state, so they need no context and no order of calls. An unknown value gives null, 0 or false,
 * which callers test for.
 */
#include "GlNames.h"

#include <GL/glew.h>

#include <cstddef>

namespace {

// A row of the lookup tables. The name points to a string literal, which lives as long as the
// program, so GlEnumName can hand it out without a copy.
struct Named {
    unsigned int value;
    const char* name;
};

// Several names share a value (GL_FALSE, GL_NO_ERROR, GL_POINTS and GL_ZERO are
// all 0): the first of a value is the one shown, so each context-free value
// reads as its most common use.
constexpr Named kEnums[] = {
    {GL_NO_ERROR, "GL_NO_ERROR"},
    {GL_INVALID_ENUM, "GL_INVALID_ENUM"},
    {GL_INVALID_VALUE, "GL_INVALID_VALUE"},
    {GL_INVALID_OPERATION, "GL_INVALID_OPERATION"},
    {GL_OUT_OF_MEMORY, "GL_OUT_OF_MEMORY"},
    {GL_INVALID_FRAMEBUFFER_OPERATION, "GL_INVALID_FRAMEBUFFER_OPERATION"},
    {GL_LINES, "GL_LINES"},
    {GL_LINE_LOOP, "GL_LINE_LOOP"},
    {GL_LINE_STRIP, "GL_LINE_STRIP"},
    {GL_TRIANGLES, "GL_TRIANGLES"},
    {GL_TRIANGLE_STRIP, "GL_TRIANGLE_STRIP"},
    {GL_TRIANGLE_FAN, "GL_TRIANGLE_FAN"},
    {GL_BYTE, "GL_BYTE"},
    {GL_UNSIGNED_BYTE, "GL_UNSIGNED_BYTE"},
    {GL_SHORT, "GL_SHORT"},
    {GL_UNSIGNED_SHORT, "GL_UNSIGNED_SHORT"},
    {GL_INT, "GL_INT"},
    {GL_UNSIGNED_INT, "GL_UNSIGNED_INT"},
    {GL_FLOAT, "GL_FLOAT"},
    {GL_FLOAT_VEC2, "GL_FLOAT_VEC2"},
    {GL_FLOAT_VEC3, "GL_FLOAT_VEC3"},
    {GL_FLOAT_VEC4, "GL_FLOAT_VEC4"},
    {GL_INT_VEC2, "GL_INT_VEC2"},
    {GL_INT_VEC3, "GL_INT_VEC3"},
    {GL_INT_VEC4, "GL_INT_VEC4"},
    {GL_UNSIGNED_INT_VEC2, "GL_UNSIGNED_INT_VEC2"},
    {GL_UNSIGNED_INT_VEC3, "GL_UNSIGNED_INT_VEC3"},
    {GL_UNSIGNED_INT_VEC4, "GL_UNSIGNED_INT_VEC4"},
    {GL_BOOL, "GL_BOOL"},
    {GL_FLOAT_MAT2, "GL_FLOAT_MAT2"},
    {GL_FLOAT_MAT3, "GL_FLOAT_MAT3"},
    {GL_FLOAT_MAT4, "GL_FLOAT_MAT4"},
    {GL_SAMPLER_2D, "GL_SAMPLER_2D"},
    {GL_ARRAY_BUFFER, "GL_ARRAY_BUFFER"},
    {GL_ELEMENT_ARRAY_BUFFER, "GL_ELEMENT_ARRAY_BUFFER"},
    {GL_STREAM_DRAW, "GL_STREAM_DRAW"},
    {GL_STATIC_DRAW, "GL_STATIC_DRAW"},
    {GL_DYNAMIC_DRAW, "GL_DYNAMIC_DRAW"},
    {GL_VERTEX_SHADER, "GL_VERTEX_SHADER"},
    {GL_FRAGMENT_SHADER, "GL_FRAGMENT_SHADER"},
    {GL_SHADER_TYPE, "GL_SHADER_TYPE"},
    {GL_DELETE_STATUS, "GL_DELETE_STATUS"},
    {GL_COMPILE_STATUS, "GL_COMPILE_STATUS"},
    {GL_LINK_STATUS, "GL_LINK_STATUS"},
    {GL_VALIDATE_STATUS, "GL_VALIDATE_STATUS"},
    {GL_INFO_LOG_LENGTH, "GL_INFO_LOG_LENGTH"},
    {GL_ATTACHED_SHADERS, "GL_ATTACHED_SHADERS"},
    {GL_ACTIVE_UNIFORMS, "GL_ACTIVE_UNIFORMS"},
    {GL_ACTIVE_ATTRIBUTES, "GL_ACTIVE_ATTRIBUTES"},
    {GL_SHADER_SOURCE_LENGTH, "GL_SHADER_SOURCE_LENGTH"},
    {GL_VENDOR, "GL_VENDOR"},
    {GL_RENDERER, "GL_RENDERER"},
    {GL_VERSION, "GL_VERSION"},
    {GL_SHADING_LANGUAGE_VERSION, "GL_SHADING_LANGUAGE_VERSION"},
    {GL_BLEND, "GL_BLEND"},
    {GL_DEPTH_TEST, "GL_DEPTH_TEST"},
    {GL_CULL_FACE, "GL_CULL_FACE"},
    {GL_SCISSOR_TEST, "GL_SCISSOR_TEST"},
    {GL_RASTERIZER_DISCARD, "GL_RASTERIZER_DISCARD"},
    {GL_FRONT, "GL_FRONT"},
    {GL_BACK, "GL_BACK"},
    {GL_FRONT_AND_BACK, "GL_FRONT_AND_BACK"},
    {GL_CW, "GL_CW"},
    {GL_CCW, "GL_CCW"},
    {GL_LESS, "GL_LESS"},
    {GL_LEQUAL, "GL_LEQUAL"},
    {GL_EQUAL, "GL_EQUAL"},
    {GL_GREATER, "GL_GREATER"},
    {GL_GEQUAL, "GL_GEQUAL"},
    {GL_NOTEQUAL, "GL_NOTEQUAL"},
    {GL_ALWAYS, "GL_ALWAYS"},
    {GL_ONE, "GL_ONE"},
    {GL_SRC_COLOR, "GL_SRC_COLOR"},
    {GL_ONE_MINUS_SRC_COLOR, "GL_ONE_MINUS_SRC_COLOR"},
    {GL_SRC_ALPHA, "GL_SRC_ALPHA"},
    {GL_ONE_MINUS_SRC_ALPHA, "GL_ONE_MINUS_SRC_ALPHA"},
    {GL_DST_ALPHA, "GL_DST_ALPHA"},
    {GL_ONE_MINUS_DST_ALPHA, "GL_ONE_MINUS_DST_ALPHA"},
    {GL_TEXTURE_2D, "GL_TEXTURE_2D"},
};

} // namespace

// Searches from the top, so the first row with the value wins: 1 gives GL_LINES, though GL_ONE has
// the same value further down. The caller must not free the result.
const char* GlEnumName(unsigned int value) {
    for (const Named& known : kEnums) {
        if (known.value == value)
            return known.name;
    }
    return nullptr;
}

// Compares the whole name, case included. GL_NO_ERROR is 0 too, so a result of 0 does not tell
// that name from an unknown one.
unsigned int GlEnumValue(const std::string& name) {
    for (const Named& known : kEnums) {
        if (name == known.name)
            return known.value;
    }
    return 0;
}

// The names come in the table's order, not by bit value: 16640 (16384 + 256) gives
// GL_COLOR_BUFFER_BIT, then GL_DEPTH_BUFFER_BIT. A mask of 0 gives an empty list.
std::vector<std::string> GlBitNames(unsigned int bits) {
    constexpr Named kBits[] = {{GL_COLOR_BUFFER_BIT, "GL_COLOR_BUFFER_BIT"},
                               {GL_DEPTH_BUFFER_BIT, "GL_DEPTH_BUFFER_BIT"},
                               {GL_STENCIL_BUFFER_BIT, "GL_STENCIL_BUFFER_BIT"}};
    std::vector<std::string> names;
    for (const Named& bit : kBits) {
        if (bits & bit.value) {
            names.emplace_back(bit.name);
            // A named bit is taken out, so that after the loop only bits without a name are left.
            bits &= ~bit.value;
        }
    }
    // The rest goes out as one decimal number, not one a bit: unknown bits 1 and 2 together give
    // "3".
    if (bits != 0)
        names.push_back(std::to_string(bits));
    return names;
}

// Counts every number of a matrix, as glGetUniformfv writes them: 3 x 3 gives 9. UniformValue
// reads into arrays of 16, so a type with more components than GL_FLOAT_MAT4 would need larger
// ones there.
int GlslComponents(unsigned int type) {
    switch (type) {
    case GL_FLOAT:
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_BOOL:
        return 1;
    case GL_FLOAT_VEC2:
    case GL_INT_VEC2:
    case GL_UNSIGNED_INT_VEC2:
        return 2;
    case GL_FLOAT_VEC3:
    case GL_INT_VEC3:
    case GL_UNSIGNED_INT_VEC3:
        return 3;
    case GL_FLOAT_VEC4:
    case GL_INT_VEC4:
    case GL_UNSIGNED_INT_VEC4:
    case GL_FLOAT_MAT2:
        return 4;
    case GL_FLOAT_MAT3:
        return 9;
    case GL_FLOAT_MAT4:
        return 16;
    }
    return 0;
}

// GL_BOOL counts as no integer type here; UniformValue, which reads booleans as integers, tests
// for it separately.
bool GlslIntegerType(unsigned int type) {
    switch (type) {
    case GL_INT:
    case GL_INT_VEC2:
    case GL_INT_VEC3:
    case GL_INT_VEC4:
    case GL_UNSIGNED_INT:
    case GL_UNSIGNED_INT_VEC2:
    case GL_UNSIGNED_INT_VEC3:
    case GL_UNSIGNED_INT_VEC4:
        return true;
    }
    return false;
}

// A result of 0 makes FollowDraw skip the byte checks that depend on the size.
int GlTypeBytes(unsigned int type) {
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
        return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
        return 2;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
        return 4;
    }
    return 0;
}

namespace {
constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

// Packs three bytes into 24 bits and writes them as four characters of 6 bits. The single byte "M"
// (77) gives 19, "T", then 16, "Q", and two pads: "TQ==".
std::string Base64(const std::string& bytes) {
    std::string text;
    // Rounds up to whole groups of three: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        // The cast through unsigned char matters where char is signed: a byte of 128 or more would
        // turn negative, and its sign bits would spoil the group.
        unsigned int group = static_cast<unsigned int>(static_cast<unsigned char>(bytes[i])) << 16;
        if (left > 1)
            group |= static_cast<unsigned int>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (left > 2)
            group |= static_cast<unsigned char>(bytes[i + 2]);
        text += kDigits[(group >> 18) & 63];
        text += kDigits[(group >> 12) & 63];
        // A last group of one byte gets two pads and one of two bytes gets one, so the length
        // stays a multiple of four.
        text += left > 1 ? kDigits[(group >> 6) & 63] : '=';
        text += left > 2 ? kDigits[group & 63] : '=';
    }
    return text;
}
