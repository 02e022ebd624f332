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
#include <vector>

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

inline json String(const char* name, const char* text) {
    return Value(name, "string", text ? json(text) : json());
}
// glGetString's answer.
inline json Text(const char* name, const GLubyte* text) {
    return String(name, reinterpret_cast<const char*>(text));
}

inline json OutString(const char* name, const char* text) {
    json v = String(name, text);
    v["out"] = true;
    return v;
}

// A pointer argument that GL reads as an offset into the bound buffer.
inline json Offset(const char* name, const void* pointer) {
    // The pointer is never followed; its number is the offset.
    return Value(name, "offset", reinterpret_cast<std::uintptr_t>(pointer));
}

// The kinds that need more than the value, from the call's other parameters
// (TracedCalls.inc: Bytes(size)): each gives the kind of one value.
inline auto Object(const char* kind) {
    return [kind](const char* name, GLuint value) {
        json v = Value(name, "object", value);
        v["kind"] = kind;
        return v;
    };
}

inline auto Names(const char* kind, GLsizei n, bool out = false) {
    return [kind, n, out](const char* name, const GLuint* names) {
        json list = json::array();
        for (GLsizei i = 0; names != nullptr && i < n; ++i)
            list.push_back(names[i]);
        json v = Value(name, "objects", std::move(list));
        v["kind"] = kind;
        if (out)
            v["out"] = true;
        return v;
    };
}
// The names GL wrote (glGenBuffers).
inline auto OutNames(const char* kind, GLsizei n) {
    return Names(kind, n, true);
}

inline auto OutInt(GLenum pname) {
    return [pname](const char* name, const GLint* value) {
        json v = Value(name, "int", value ? json(*value) : json());
        // An enum's value comes back as an int: the view names it.
        if (value && (pname == GL_SHADER_TYPE))
            v = Enum(name, static_cast<GLenum>(*value));
        v["out"] = true;
        return v;
    };
}

inline auto Bytes(GLsizeiptr size) {
    return [size](const char* name, const void* data) {
        if (data == nullptr || size <= 0)
            return Value(name, "bytes", json());
        // The bytes themselves, typed: the writer turns them into base64 (RecordText).
        const auto* first = static_cast<const std::uint8_t*>(data);
        json v = Value(name, "bytes", json::binary(std::vector<std::uint8_t>(first, first + size)));
        v["size"] = size;
        return v;
    };
}

// glShaderSource's strings, as one text.
inline auto Sources(GLsizei count, const GLint* lengths) {
    return [count, lengths](const char* name, const GLchar* const* strings) {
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
    };
}

inline auto Lengths(GLsizei count) {
    return [count](const char* name, const GLint* lengths) {
        if (lengths == nullptr)
            return Value(name, "ints", json());
        json list = json::array();
        for (GLsizei i = 0; i < count; ++i)
            list.push_back(lengths[i]);
        return Value(name, "ints", std::move(list));
    };
}

inline auto Floats(long long count) {
    return [count](const char* name, const GLfloat* values) {
        json list = json::array();
        for (long long i = 0; values != nullptr && i < count; ++i)
            list.push_back(values[i]);
        return Value(name, "floats", std::move(list));
    };
}

// Records only whether there is a window, not its address.
inline json Window(const char* name, const GLFWwindow* window) {
    return Value(name, "window", window != nullptr);
}

} // namespace TracedValues
