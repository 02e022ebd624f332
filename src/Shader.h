#pragma once

#include <string>
#include <unordered_map>

// The two stage texts of a shader file.
struct ShaderSources {
    std::string vertexSource;
    std::string fragmentSource;
};

// The section a shader file's line belongs to; Vertex and Fragment index the texts.
enum class SectionKind : int { None = -1, Vertex = 0, Fragment = 1 };

// Splits a shader file at its "#shader vertex" and "#shader fragment" lines.
// A file that cannot be read yields two empty texts.
ShaderSources SplitShaderFile(const std::string& filepath);

// Owns one GL program built from a shader file, with a per-object cache of
// uniform locations.
class Shader {
public:
    explicit Shader(const std::string& filepath);
    ~Shader();

    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;
    Shader(Shader&&) = delete;
    Shader& operator=(Shader&&) = delete;

    void Bind() const;
    void Unbind() const;

    // Sets a vec4 uniform of this program, which must be bound.
    void SetUniformVec4(const std::string& name, float v0, float v1, float v2, float v3);

    // The location GL gives `name`, asked of GL once per name; -1 (all bits set)
    // when the program has no such active uniform.
    unsigned int GetUniformLocation(const std::string& name);

private:
    static unsigned int BuildProgram(const std::string& vertexSource, const std::string& fragmentSource);
    // The compiled shader's name, or 0 when it failed to compile.
    static unsigned int CompileStage(unsigned int type, const std::string& source);

    unsigned int m_RendererID = 0;
    std::unordered_map<std::string, unsigned int> m_LocationCache;
};
