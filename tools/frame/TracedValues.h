/*
 * Builds one small JSON object for each argument, result or out-value that Traced.cpp hands to
 * Recorder::Called. Value makes the shape they share, a type tag and a payload with an optional
 * name; the other functions pick the tag and add keys such as "kind", "bits", "size" or "out". No
 * state is kept between calls. Names, text and arrays are copied into the JSON at once, so the
 * caller's memory may change afterwards, but out-values must be built after the real call has
 * written them.
 */
#pragma once

// The typed values of a traced call's arguments and result, as the record's
// JSON holds them (docs/frame.md lists the types). Only the view turns them
// into text.
#include "GlNames.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace TracedValues {

using nlohmann::json;

// An empty name leaves the "name" key out, as results do; `name` itself is dereferenced, so it
// must not be null.
inline json Value(const char* name, const char* type, json value) {
    // Each inner pair starts with a string, so nlohmann reads the list as an object, not as an
    // array of arrays.
    json v = {{"type", type}, {"value", std::move(value)}};
    if (*name)
        v["name"] = name;
    return v;
}

inline json Enum(const char* name, GLenum value) {
    json v = Value(name, "enum", value);
    // The number stays in "value" either way; a value without a known name just has no "enum" key.
    if (const char* known = GlEnumName(value))
        v["enum"] = known;
    return v;
}

inline json Bits(const char* name, GLbitfield value) {
    json v = Value(name, "bitfield", value);
    v["bits"] = GlBitNames(value);
    return v;
}

inline json Int(const char* name, long long value) {
    return Value(name, "int", value);
}
// Shares the "int" tag, but nlohmann keeps the value unsigned: 4294967295 does not turn into -1.
inline json Uint(const char* name, unsigned int value) {
    return Value(name, "int", value);
}
inline json Float(const char* name, float value) {
    return Value(name, "float", value);
}
inline json Boolean(const char* name, GLboolean value) {
    return Value(name, "boolean", value != GL_FALSE);
}
inline json Location(const char* name, GLint value) {
    return Value(name, "location", value);
}

inline json Object(const char* name, const char* kind, GLuint value) {
    json v = Value(name, "object", value);
    v["kind"] = kind;
    return v;
}

// A null pointer or a count of zero or less gives an empty list, not a null value.
inline json Names(const char* name, const char* kind, GLsizei n, const GLuint* names) {
    json list = json::array();
    for (GLsizei i = 0; names != nullptr && i < n; ++i)
        list.push_back(names[i]);
    json v = Value(name, "objects", std::move(list));
    v["kind"] = kind;
    return v;
}

inline json OutNames(const char* name, const char* kind, GLsizei n, const GLuint* names) {
    json v = Names(name, kind, n, names);
    v["out"] = true;
    return v;
}

inline json String(const char* name, const char* text) {
    // A null pointer becomes JSON null, distinct from "", and is never made into a std::string,
    // which would be undefined.
    return Value(name, "string", text ? json(text) : json());
}

inline json OutString(const char* name, const char* text) {
    json v = String(name, text);
    v["out"] = true;
    return v;
}

inline json OutInt(const char* name, GLenum pname, const GLint* value) {
    json v = Value(name, "int", value ? json(*value) : json());
    // An enum's value comes back as an int: the view names it.
    if (value && (pname == GL_SHADER_TYPE))
        v = Enum(name, static_cast<GLenum>(*value));
    // Set last, because the Enum above replaces the whole object and would drop the key.
    v["out"] = true;
    return v;
}

// A pointer argument that GL reads as an offset into the bound buffer.
inline json Offset(const char* name, const void* pointer) {
    // The pointer is never followed; its number is the offset.
    return Value(name, "offset", reinterpret_cast<std::uintptr_t>(pointer));
}

inline json Bytes(const char* name, const void* data, GLsizeiptr size) {
    if (data == nullptr || size <= 0)
        return Value(name, "bytes", json());
    // Base64 keeps the value valid UTF-8, without which nlohmann's dump throws by default. "size"
    // counts the raw bytes: 3 of them give 4 characters, and "size" is 3.
    json v = Value(name, "bytes",
                   Base64(std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))));
    v["size"] = size;
    return v;
}

// Joins the pieces by glShaderSource's rule: a null `lengths` or a negative entry means the piece
// ends at its NUL. The pieces "ab" and "cdef" with lengths -1 and 2 give "abcd".
inline json Sources(const char* name, GLsizei count, const GLchar* const* strings, const GLint* lengths) {
    std::string text;
    for (GLsizei i = 0; strings != nullptr && i < count; ++i) {
        if (strings[i] == nullptr)
            continue;
        if (lengths != nullptr && lengths[i] >= 0)
            text.append(strings[i], static_cast<std::size_t>(lengths[i]));
        else
            text += strings[i];
    }
    return Value(name, "string", text);
}

inline json Lengths(const char* name, GLsizei count, const GLint* lengths) {
    if (lengths == nullptr)
        return Value(name, "ints", json());
    json list = json::array();
    for (GLsizei i = 0; i < count; ++i)
        list.push_back(lengths[i]);
    return Value(name, "ints", std::move(list));
}

// `count` is in floats, so one 4x4 matrix needs 16.
inline json Floats(const char* name, const GLfloat* values, long long count) {
    json list = json::array();
    for (long long i = 0; values != nullptr && i < count; ++i)
        list.push_back(values[i]);
    return Value(name, "floats", std::move(list));
}

// Records only whether there is a window, not its address.
inline json Window(const char* name, const GLFWwindow* window) {
    return Value(name, "window", window != nullptr);
}

} // namespace TracedValues
