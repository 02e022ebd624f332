#include "Shader.h"

#include "GlCallCheck.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>
#include <vector>

namespace {

// A shader file's bytes, and what is wrong with it ("" when nothing is).
struct ShaderFileBytes {
    std::string bytes;
    std::string problem;
};

ShaderFileBytes ReadShaderFileBytes(const std::string& filepath) {
    namespace fs = std::filesystem;
    // Only a regular file is opened: a FIFO would block the open, and a device
    // such as /dev/zero would never end.
    std::error_code error;
    const fs::file_status status = fs::status(filepath, error);
    if (error)
        return {{}, error.message()};
    if (fs::is_directory(status))
        return {{}, std::make_error_code(std::errc::is_a_directory).message()};
    if (!fs::is_regular_file(status))
        return {{}, "not a regular file"};

    // Binary: in text mode Windows would end the file at a byte 0x1A; the CR of a
    // CRLF line end is dropped when splitting, on every platform alike.
    errno = 0;
    std::ifstream stream(filepath, std::ios::binary);
    if (!stream) {
        // The streams never say why an open failed; the C library's errno does.
        const int cause = errno;
        return {{}, cause ? std::generic_category().message(cause) : "cannot be opened"};
    }
    ShaderFileBytes file;
    // On the heap: a browser build's whole stack may be no larger than this.
    std::vector<char> chunk(std::size_t{64} << 10);
    while (stream.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || stream.gcount() > 0) {
        file.bytes.append(chunk.data(), static_cast<size_t>(stream.gcount()));
        if (file.bytes.size() > kMaxShaderFileBytes)
            return {{}, "larger than " + std::to_string(kMaxShaderFileBytes) + " bytes"};
    }
    // Notepad's "Unicode" is UTF-16: the "#shader" lines are then not found.
    if (file.bytes.rfind("\xFF\xFE", 0) == 0 || file.bytes.rfind("\xFE\xFF", 0) == 0)
        file.problem = "UTF-16 text (save it as UTF-8)";
    return file;
}

// A relative path is read from the working directory: name it, since a program
// started from another folder finds no file.
void ReportShaderFileProblem(const std::string& filepath, const std::string& problem) {
    std::cerr << "Shader file \"" << filepath << "\"";
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    if (std::filesystem::path(filepath).is_relative() && !error)
        std::cerr << " (working directory: " << folder.string() << ")";
    std::cerr << ": " << problem << std::endl;
}

} // namespace

ShaderSources SplitShaderFile(const std::string& filepath) {
    const ShaderFileBytes file = ReadShaderFileBytes(filepath);
    if (!file.problem.empty())
        ReportShaderFileProblem(filepath, file.problem);

    std::istringstream stream(file.bytes);
    std::string texts[2];
    SectionKind section = SectionKind::None;
    std::string line;
    while (std::getline(stream, line)) {
        // getline stops at the line feed; a carriage return just before it is part of the line end.
        if (!stream.eof() && !line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find("#shader") != std::string::npos) {
            if (line.find("vertex") != std::string::npos)
                section = SectionKind::Vertex;
            else if (line.find("fragment") != std::string::npos)
                section = SectionKind::Fragment;
            continue;
        }
        // Lines before the first stage directive belong to no stage.
        if (section != SectionKind::None)
            texts[static_cast<int>(section)].append(line).push_back('\n');
    }
    return {texts[static_cast<int>(SectionKind::Vertex)], texts[static_cast<int>(SectionKind::Fragment)]};
}

Shader::Shader(const std::string& filepath) {
    const ShaderSources sources = SplitShaderFile(filepath);
    m_RendererID = BuildProgram(sources.vertexSource, sources.fragmentSource);
}

Shader::~Shader() {
    GL_CHECKED(glDeleteProgram(m_RendererID));
}

void Shader::Bind() const {
    GL_CHECKED(glUseProgram(m_RendererID));
}

void Shader::Unbind() const {
    GL_CHECKED(glUseProgram(0));
}

void Shader::SetUniformVec4(const std::string& name, float v0, float v1, float v2, float v3) {
    GL_CHECKED(glUniform4f(GetUniformLocation(name), v0, v1, v2, v3));
}

unsigned int Shader::GetUniformLocation(const std::string& name) {
    const auto cached = m_LocationCache.find(name);
    if (cached != m_LocationCache.end())
        return cached->second;

    GL_CHECKED(unsigned int location = glGetUniformLocation(m_RendererID, name.c_str()));
    if (location == static_cast<unsigned int>(-1))
        std::cout << "Warning: uniform '" << name << "' does not exist!" << std::endl;
    // Missing names are cached too, so each is warned about once.
    m_LocationCache.emplace(name, location);
    return location;
}

unsigned int Shader::BuildProgram(const std::string& vertexSource, const std::string& fragmentSource) {
    const unsigned int program = glCreateProgram();
    const unsigned int vs = CompileStage(GL_VERTEX_SHADER, vertexSource);
    const unsigned int fs = CompileStage(GL_FRAGMENT_SHADER, fragmentSource);

    GL_CHECKED(glAttachShader(program, vs));
    GL_CHECKED(glAttachShader(program, fs));
    GL_CHECKED(glLinkProgram(program));
    GL_CHECKED(glValidateProgram(program));

    // The linked program keeps what it needs of the stages.
    GL_CHECKED(glDeleteShader(vs));
    GL_CHECKED(glDeleteShader(fs));
    return program;
}

unsigned int Shader::CompileStage(unsigned int type, const std::string& source) {
    const unsigned int id = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(id, 1, &text, nullptr);
    glCompileShader(id);

    int status = GL_FALSE;
    glGetShaderiv(id, GL_COMPILE_STATUS, &status);
    if (status != GL_FALSE)
        return id;

    int length = 0;
    glGetShaderiv(id, GL_INFO_LOG_LENGTH, &length);
    std::cout << "Failed to compile " << (type == GL_VERTEX_SHADER ? "vertex" : "fragment") << " shader"
              << std::endl;
    if (length > 0) {
        std::vector<char> log(static_cast<size_t>(length));
        glGetShaderInfoLog(id, length, &length, log.data());
        // The written length excludes the terminator; never trust it past the buffer.
        std::cout << std::string(log.data(), strnlen(log.data(), log.size())) << std::endl;
    } else {
        std::cout << "(the driver gave no compile log)" << std::endl;
    }
    glDeleteShader(id);
    return 0;
}
