#pragma once

// The program's sources as the recorder's build was made from them (src/ and
// the shader file), by the paths its rows name: the build writes Sources.cpp.
struct SourceFile {
    const char* path;
    const char* text;
};

extern const SourceFile kSources[];
extern const int kSourceCount;
