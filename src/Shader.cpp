#include "Shader.h"

#include "GlCallCheck.h"

#include <cstring>
#include <fstream>
#include <iostream>
#include <vector>

ShaderSources SplitShaderFile(const std::string& filepath) {
    // Binary: in text mode Windows would end the file at a byte 0x1A; the CR of a
    // CRLF line end is dropped below on every platform alike.
    std::ifstream stream(filepath, std::ios::binary);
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
