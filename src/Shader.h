#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

// The two stage texts of a shader file, and where their lines came from: the
// file as it was opened, and for each line of a text its line in the file
// (counting from 1), so that a compile log can name the file's own lines.
struct ShaderSources {
    std::string vertexSource;
    std::string fragmentSource;
    std::string filepath;
    std::vector<int> vertexFileLines;
    std::vector<int> fragmentFileLines;
};

// The section a shader file's line belongs to; Vertex and Fragment index the texts.
enum class SectionKind : int { None = -1, Vertex = 0, Fragment = 1 };

// A shader file is read whole, and no real one comes near this size; the limit
// keeps a wrong path (a device, a huge file) from reading without end.
inline constexpr std::size_t kMaxShaderFileBytes = std::size_t{16} << 20;

// Splits a shader file at its "#shader vertex" and "#shader fragment" lines.
// A file that cannot be read (not a regular file, or larger than
// kMaxShaderFileBytes) yields two empty texts. Why it cannot be read, that it
// is UTF-16, or which stage directive it lacks goes to standard error in one line.
ShaderSources SplitShaderFile(const std::string& filepath);

// A driver's compile log as an editor reads it: each log line that names a line
// of the stage (Mesa's "0:9(13): ...", NVIDIA's "0(9) : ...", AMD's and ANGLE's
// "ERROR: 0:9: ...") becomes "FILE:LINE:COLUMN: MESSAGE" (or "FILE:LINE:
// MESSAGE"), with the file's line. A log with no such line gives one line
// naming where the stage begins; an empty stage gives none.
std::vector<std::string> CompileLogInFile(const std::string& log, const char* stage,
                                          const std::string& filepath, const std::vector<int>& fileLines);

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
    static unsigned int BuildProgram(const ShaderSources& sources);
    // The compiled shader's name, or 0 when it failed to compile. The failure
    // goes to standard output with the driver's log as it is, and to standard
    // error with the log's lines as the file's (`filepath`, `fileLines`).
    static unsigned int CompileStage(unsigned int type, const std::string& source,
                                     const std::string& filepath, const std::vector<int>& fileLines);

    unsigned int m_RendererID = 0;
    std::unordered_map<std::string, unsigned int> m_LocationCache;
};
