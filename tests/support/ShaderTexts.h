#pragma once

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
