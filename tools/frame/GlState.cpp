/*
 * Reads GL's current state into one JSON object and compares two such objects to tell what a call
 * changed. ReadGlState asks GL for what is bound and for the values of linked programs, and takes
 * sources, logs, buffer sizes and the vertex arrays not bound now from the Shadow, whose entry for
 * the bound vertex array it refreshes. StateChanges flattens both objects to paths built from
 * their keys, so renaming a key changes the paths, and kBound must follow. The reads need a
 * current GL context.
 */
#include "GlState.h"

#include "ActiveVariables.h"

#include "GlNames.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

using nlohmann::json;

namespace {

// A query that GL refuses leaves the variable as it was, so the result is then 0.
GLint Integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Gives a string for a known value and a number for another, so readers must check which it is, as
// TypeName in Pipeline.cpp does.
json EnumValue(GLenum value) {
    const char* name = GlEnumName(value);
    return name ? json(name) : json(value);
}

// Gives a flat array with one element a component, so a 4 x 4 matrix becomes 16 numbers in GL's
// column order. It is empty for a type of unknown size.
json UniformValue(GLuint program, GLint location, GLenum type) {
    json value = json::array();
    const int components = GlslComponents(type);
    // GL gives location -1 for an active uniform that has none, such as a member of a uniform
    // block, and there is no value to ask for there.
    if (components <= 0 || location < 0)
        return value;
    if (GlslIntegerType(type) || type == GL_BOOL || type == GL_SAMPLER_2D) {
        GLint values[16] = {};
        glGetUniformiv(program, location, values);
        for (int c = 0; c < components; ++c)
            value.push_back(values[c]);
    } else {
        GLfloat values[16] = {};
        glGetUniformfv(program, location, values);
        for (int c = 0; c < components; ++c)
            value.push_back(values[c]);
    }
    return value;
}

json ProgramState(GLuint program, const ProgramShadow& shadow) {
    // Three states: null before any link was tried, then true or false. A program still being
    // built thus differs from one that failed to link.
    json state = {{"linked", shadow.linkTried ? json(shadow.linked) : json()}};
    if (!shadow.log.empty())
        state["log"] = shadow.log;
    json stages = json::array();
    for (const ShaderShadow& stage : shadow.stages) {
        json s = {{"stage", StageName(stage.type)}, {"compiled", stage.compiled}, {"source", stage.source}};
        if (!stage.compiled && !stage.log.empty())
            s["log"] = stage.log;
        stages.push_back(std::move(s));
    }
    state["stages"] = std::move(stages);
    json attributes = json::object();
    json uniforms = json::object();
    // GL refuses location queries on a program that is not linked. The two objects then stay empty
    // but are still stored, so readers can index them without a check.
    if (shadow.linked) {
        ForEachActive(program, GL_ACTIVE_ATTRIBUTES, glGetActiveAttrib,
                      [&](const char* name, GLenum type, GLint) {
                          attributes[name] = {{"type", EnumValue(type)},
                                              {"location", glGetAttribLocation(program, name)}};
                      });
#ifdef __EMSCRIPTEN__
        // Emscripten reads a location's uniform of the program in use only: for
        // another's (the set-up's, after Shader::Unbind), that one is in use
        // while it is read.
        const GLint inUse = Integer(GL_CURRENT_PROGRAM);
        if (static_cast<GLuint>(inUse) != program)
            glUseProgram(program);
#endif
        ForEachActive(program, GL_ACTIVE_UNIFORMS, glGetActiveUniform,
                      [&](const char* name, GLenum type, GLint) {
                          const GLint location = glGetUniformLocation(program, name);
                          uniforms[name] = {{"type", EnumValue(type)},
                                            {"location", location},
                                            {"value", UniformValue(program, location, type)}};
                      });
#ifdef __EMSCRIPTEN__
        // Puts the earlier program back, 0 included, so that the read leaves the binding as it
        // found it.
        if (static_cast<GLuint>(inUse) != program)
            glUseProgram(static_cast<GLuint>(inUse));
#endif
    }
    state["attributes"] = std::move(attributes);
    state["uniforms"] = std::move(uniforms);
    return state;
}

// The bound vertex array's attributes: the first four always (so enabling one
// sets only "enabled"), and past them each one enabled or pointed at a buffer.
json VertexArrayState() {
    json attributes = json::object();
    const GLint count = Integer(GL_MAX_VERTEX_ATTRIBS);
    // GL promises at least 16 attributes; those past the first 16 are not read.
    for (GLint i = 0; i < count && i < 16; ++i) {
        const auto index = static_cast<GLuint>(i);
        GLint enabled = 0, buffer = 0, size = 0, type = 0, normalized = 0, stride = 0;
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        // Both values are read first because they decide whether the attribute is shown: number 5,
        // disabled and with no buffer, is left out, while number 2 is kept.
        if (i >= 4 && !enabled && buffer == 0)
            continue;
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        void* pointer = nullptr;
        glGetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        attributes[std::to_string(i)] = {{"enabled", enabled != 0},
                                         {"size", size},
                                         {"type", EnumValue(static_cast<GLenum>(type))},
                                         {"normalized", normalized != 0},
                                         {"stride", stride},
                                         {"offset", reinterpret_cast<std::uintptr_t>(pointer)},
                                         {"buffer", buffer}};
    }
    // The element buffer binding belongs to the bound vertex array in GL, so this value holds for
    // that array alone.
    return {{"elementBuffer", Integer(GL_ELEMENT_ARRAY_BUFFER_BINDING)},
            {"attributes", std::move(attributes)}};
}

// Walks objects only: {"programs": {"3": {"linked": true}}} gives the leaf "programs/3/linked". An
// array is one leaf, so a viewport with one changed number counts as changed whole, and an empty
// object leaves no leaf.
void Flatten(const json& value, const std::string& path, std::map<std::string, json>& leaves) {
    if (value.is_object()) {
        for (auto item = value.begin(); item != value.end(); ++item)
            Flatten(item.value(), path.empty() ? item.key() : path + "/" + item.key(), leaves);
    } else {
        leaves[path] = value;
    }
}

} // namespace

json ReadGlState(Shadow& shadow) {
    json state;
    const GLint program = Integer(GL_CURRENT_PROGRAM);
    const GLint vertexArray = Integer(GL_VERTEX_ARRAY_BINDING);
    state["program"] = program;
    state["vertexArray"] = vertexArray;
    state["arrayBuffer"] = Integer(GL_ARRAY_BUFFER_BINDING);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    state["viewport"] = {viewport[0], viewport[1], viewport[2], viewport[3]};
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    state["clearColor"] = {clear[0], clear[1], clear[2], clear[3]};

    json programs = json::object();
    // A program GL no longer knows is left out. One deleted while in use still counts as a program
    // until it goes out of use.
    for (const auto& [name, known] : shadow.programs) {
        if (glIsProgram(name))
            programs[std::to_string(name)] = ProgramState(name, known);
    }
    state["programs"] = std::move(programs);

    // Refreshes an entry the shadow already has and adds none. It must come before the copy below,
    // or the row would show the array as it was before the call.
    if (vertexArray != 0 && shadow.vertexArrayStates.count(static_cast<GLuint>(vertexArray)) != 0)
        shadow.vertexArrayStates[static_cast<GLuint>(vertexArray)] = VertexArrayState();
    json arrays = json::object();
    for (const auto& [name, known] : shadow.vertexArrayStates)
        arrays[std::to_string(name)] = known;
    state["vertexArrays"] = std::move(arrays);

    // The sizes come from the shadow's copies of the bytes, so no buffer has to be bound to ask
    // for them.
    json buffers = json::object();
    for (const auto& [name, buffer] : shadow.buffers)
        buffers[std::to_string(name)] = {{"bytes", buffer.bytes.size()}};
    state["buffers"] = std::move(buffers);
    return state;
}

// A null `before` means there is nothing to compare with, and gives no changes. Only the leaves of
// `after` are walked, so one that disappeared, such as a deleted buffer's, is not listed.
json StateChanges(const json& before, const json& after) {
    json changes = json::array();
    if (before.is_null())
        return changes;
    std::map<std::string, json> was, is;
    Flatten(before, "", was);
    Flatten(after, "", is);
    // Bound now and not before: its cells come into view, and the ones first
    // read now (a vertex array's, when first bound) were GL's all along.
    std::vector<std::string> bound;
    const std::pair<const char*, const char*> kBound[] = {{"program", "programs/"},
                                                          {"vertexArray", "vertexArrays/"}};
    for (const auto& [binding, table] : kBound) {
        // Binding program 3 adds the prefix "programs/3/". The slash at its end keeps the cells of
        // program 31 out.
        if (before[binding] != after[binding] && after[binding] != 0)
            bound.push_back(table + after[binding].dump() + "/");
    }
    json shown = json::array();
    for (const auto& leaf : is) {
        const std::string& path = leaf.first;
        const json& value = leaf.second;
        const auto earlier = was.find(path);
        const bool inView = std::any_of(bound.begin(), bound.end(), [&](const std::string& prefix) {
            return path.rfind(prefix, 0) == 0;
        });
        const bool isNew = earlier == was.end();
        // A known leaf with another value is "set" even when it has just come into view; a new
        // leaf is "set" only outside the view.
        if ((!isNew && earlier->second != value) || (isNew && !inView))
            changes.push_back({{"path", path}, {"how", "set"}});
        else if (inView)
            shown.push_back({{"path", path}, {"how", "shown"}});
    }
    // The "set" entries come first and the "shown" ones after, each group in path order, because
    // the map is sorted.
    changes.insert(changes.end(), shown.begin(), shown.end());
    return changes;
}
