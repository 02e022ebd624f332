#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

// The two stage texts of a shader file.
struct ShaderSources {
    std::string vertexSource;
    std::string fragmentSource;
};

// The section a shader file's line belongs to; Vertex and Fragment index the texts.
enum class SectionKind : int { None = -1, Vertex = 0, Fragment = 1 };

// A shader file is read whole, and no real one comes near this size; the limit
// keeps a wrong path (a device, a huge file) from reading without end.
inline constexpr std::size_t kMaxShaderFileBytes = std::size_t{16} << 20;

// Splits a shader file at its "#shader vertex" and "#shader fragment" lines.
// A file that cannot be read (not a regular file, or larger than
// kMaxShaderFileBytes) yields two empty texts. Why it cannot be read, or that
// it is UTF-16, goes to standard error in one line.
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
