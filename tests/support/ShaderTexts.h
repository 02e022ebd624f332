#pragma once

#include "Files.h"

#include "Scene.h"

#include <stdexcept>
#include <string>

// The shader file the program ships with.
inline std::string ShippedShader() {
    return ReadFile(QUILVANE_SOURCE_DIR "/" + std::string(Scene::kShaderPath));
}

// Its lines that the tests edit: the fragment colour and the vertex position.
inline const std::string kShippedColourLine = "color = u_Color;";
inline const std::string kShippedPositionLine = "gl_Position = vec4(position, 0.0, 1.0);";

// The shipped file with one of its lines replaced; a line it does not hold (the
// file was changed) is said, not passed over.
inline std::string ShippedWith(const std::string& line, const std::string& replacement) {
    std::string text = ShippedShader();
    const size_t at = text.find(line);
    if (at == std::string::npos)
        throw std::runtime_error("the shipped shader file has no line " + line);
    return text.replace(at, line.size(), replacement);
}

// The line of the shipped file that holds `line`, counting from 1.
inline int ShippedLineOf(const std::string& line) {
    const std::string text = ShippedShader();
    int number = 1;
    for (size_t at = 0; at < text.find(line); ++at)
        number += text[at] == '\n';
    return number;
}

// Small shader files for the tests: each stage with its directive line. The good
// pair is what the program needs (attribute 0, uniform vec4 u_Color).
inline const char* const kGoodVertex = "#shader vertex\n"
                                       "#version 330 core\n"
                                       "layout(location = 0) in vec2 position;\n"
                                       "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
inline const char* const kGoodFragment = "#shader fragment\n"
                                         "#version 330 core\n"
                                         "uniform vec4 u_Color;\n"
                                         "out vec4 color;\n"
                                         "void main() { color = u_Color; }\n";
inline const char* const kBrokenVertex = "#shader vertex\n"
                                         "#version 330 core\n"
                                         "void main() { gl_Position = vec4(0.0) }\n";
inline const char* const kBrokenFragment = "#shader fragment\n"
                                           "#version 330 core\n"
                                           "out vec4 color;\n"
                                           "void main() { color = ; }\n";
inline const char* const kFragmentWithoutColour = "#shader fragment\n"
                                                  "#version 330 core\n"
                                                  "out vec4 color;\n"
                                                  "void main() { color = vec4(1.0); }\n";
// Each compiles, but the vertex stage's output is a vec3 where the fragment
// stage reads a vec4 of the same name, so the pair does not link.
inline const char* const kVertexWithVec3Out =
    "#shader vertex\n"
    "#version 330 core\n"
    "layout(location = 0) in vec2 position;\n"
    "out vec3 v_Tint;\n"
    "void main() { v_Tint = vec3(1.0); gl_Position = vec4(position, 0.0, 1.0); }\n";
inline const char* const kFragmentWithVec4In = "#shader fragment\n"
                                               "#version 330 core\n"
                                               "uniform vec4 u_Color;\n"
                                               "in vec4 v_Tint;\n"
                                               "out vec4 color;\n"
                                               "void main() { color = u_Color * v_Tint; }\n";
