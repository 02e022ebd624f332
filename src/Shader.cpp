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

// Why a readable file gives a stage no text: it lacks that stage's directive (or both).
std::string MissingDirectives(bool vertex, bool fragment) {
    if (vertex && fragment)
        return "no \"#shader vertex\" or \"#shader fragment\" line (both stages are empty)";
    return vertex ? "no \"#shader vertex\" line (the vertex stage is empty)"
                  : "no \"#shader fragment\" line (the fragment stage is empty)";
}

} // namespace

ShaderSources SplitShaderFile(const std::string& filepath) {
    const ShaderFileBytes file = ReadShaderFileBytes(filepath);
    if (!file.problem.empty())
        ReportShaderFileProblem(filepath, file.problem);

    std::istringstream stream(file.bytes);
    std::string texts[2];
    std::vector<int> fileLines[2];
    SectionKind section = SectionKind::None;
    bool entered[2] = {false, false};
    std::string line;
    for (int lineNumber = 1; std::getline(stream, line); ++lineNumber) {
        // getline stops at the line feed; a carriage return just before it is part of the line end.
        if (!stream.eof() && !line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find("#shader") != std::string::npos) {
            if (line.find("vertex") != std::string::npos)
                section = SectionKind::Vertex;
            else if (line.find("fragment") != std::string::npos)
                section = SectionKind::Fragment;
            if (section != SectionKind::None)
                entered[static_cast<int>(section)] = true;
            continue;
        }
        // Lines before the first stage directive belong to no stage.
        if (section != SectionKind::None) {
            texts[static_cast<int>(section)].append(line).push_back('\n');
            fileLines[static_cast<int>(section)].push_back(lineNumber);
        }
    }
    const int vertex = static_cast<int>(SectionKind::Vertex),
              fragment = static_cast<int>(SectionKind::Fragment);
    // A file that could not be read has said why already; a readable one without
    // a stage's directive would otherwise fail to compile with no word of the cause.
    if (file.problem.empty() && !(entered[vertex] && entered[fragment]))
        ReportShaderFileProblem(filepath, MissingDirectives(!entered[vertex], !entered[fragment]));
    return {texts[vertex], texts[fragment], filepath, fileLines[vertex], fileLines[fragment]};
}

namespace {

// A small reader of one log line, for the forms drivers write.
class LogLine {
public:
    explicit LogLine(const std::string& text) : m_Text(text) {}

    bool Skip(const char* expected) {
        const std::size_t length = std::strlen(expected);
        if (m_Text.compare(m_At, length, expected) != 0)
            return false;
        m_At += length;
        return true;
    }
    bool Number(int& value) {
        std::size_t end = m_At;
        while (end < m_Text.size() && end - m_At < 9 && m_Text[end] >= '0' && m_Text[end] <= '9')
            ++end;
        if (end == m_At)
            return false;
        value = std::stoi(m_Text.substr(m_At, end - m_At));
        m_At = end;
        return true;
    }
    std::string Rest() const { return m_Text.substr(m_At); }

private:
    const std::string& m_Text;
    std::size_t m_At = 0;
};

// The stage's line, its column (0: none given) and the message of one log line.
struct LogPosition {
    int line = 0;
    int column = 0;
    std::string message;
};

bool ParseLogLine(const std::string& text, LogPosition& position) {
    int source = 0;
    // Mesa: "0:9(13): error: ...".
    LogLine mesa(text);
    if (mesa.Number(source) && mesa.Skip(":") && mesa.Number(position.line) && mesa.Skip("(") &&
        mesa.Number(position.column) && mesa.Skip("): ")) {
        position.message = mesa.Rest();
        return true;
    }
    // NVIDIA: "0(9) : error C0000: ...".
    position.column = 0;
    LogLine nvidia(text);
    if (nvidia.Number(source) && nvidia.Skip("(") && nvidia.Number(position.line) && nvidia.Skip(") : ")) {
        position.message = nvidia.Rest();
        return true;
    }
    // AMD, ANGLE (browsers) and Apple: "ERROR: 0:9: ...", "WARNING: 0:9: ...".
    for (const char* severity : {"ERROR", "WARNING"}) {
        LogLine tagged(text);
        if (tagged.Skip(severity) && tagged.Skip(": ") && tagged.Number(source) && tagged.Skip(":") &&
            tagged.Number(position.line) && tagged.Skip(": ")) {
            position.message = (severity[0] == 'E' ? "error: " : "warning: ") + tagged.Rest();
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<std::string> CompileLogInFile(const std::string& log, const char* stage,
                                          const std::string& filepath, const std::vector<int>& fileLines) {
    std::vector<std::string> lines;
    if (fileLines.empty())
        return lines;
    std::istringstream stream(log);
    std::string text;
    while (std::getline(stream, text)) {
        LogPosition position;
        // A line the stage does not have (a driver counting otherwise) is left to the log itself.
        if (!ParseLogLine(text, position) || position.line < 1 ||
            position.line > static_cast<int>(fileLines.size()))
            continue;
        std::string line =
            filepath + ":" + std::to_string(fileLines[static_cast<std::size_t>(position.line - 1)]);
        if (position.column > 0)
            line += ":" + std::to_string(position.column);
        lines.push_back(line + ": " + position.message);
    }
    if (lines.empty())
        lines.push_back(filepath + ":" + std::to_string(fileLines.front()) + ": error: the " + stage +
                        " stage that begins here did not compile (the driver's log is on standard output)");
    return lines;
}

Shader::Shader(const std::string& filepath) {
    m_RendererID = BuildProgram(SplitShaderFile(filepath));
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

unsigned int Shader::BuildProgram(const ShaderSources& sources) {
    const unsigned int program = glCreateProgram();
    const unsigned int vs =
        CompileStage(GL_VERTEX_SHADER, sources.vertexSource, sources.filepath, sources.vertexFileLines);
    const unsigned int fs =
        CompileStage(GL_FRAGMENT_SHADER, sources.fragmentSource, sources.filepath, sources.fragmentFileLines);

    GL_CHECKED(glAttachShader(program, vs));
    GL_CHECKED(glAttachShader(program, fs));
    GL_CHECKED(glLinkProgram(program));
    GL_CHECKED(glValidateProgram(program));

    // The linked program keeps what it needs of the stages.
    GL_CHECKED(glDeleteShader(vs));
    GL_CHECKED(glDeleteShader(fs));
    return program;
}

unsigned int Shader::CompileStage(unsigned int type, const std::string& source, const std::string& filepath,
                                  const std::vector<int>& fileLines) {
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
    const char* stage = type == GL_VERTEX_SHADER ? "vertex" : "fragment";
    std::cout << "Failed to compile " << stage << " shader" << std::endl;
    std::string log;
    if (length > 0) {
        std::vector<char> buffer(static_cast<size_t>(length));
        glGetShaderInfoLog(id, length, &length, buffer.data());
        // The written length excludes the terminator; never trust it past the buffer.
        log.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
        std::cout << log << std::endl;
    } else {
        std::cout << "(the driver gave no compile log)" << std::endl;
    }
    // The log counts lines from the start of the stage's text; an editor wants the file's.
    for (const std::string& line : CompileLogInFile(log, stage, filepath, fileLines))
        std::cerr << line << std::endl;
    glDeleteShader(id);
    return 0;
}
