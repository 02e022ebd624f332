/*
 * Turns the captured lines of a program run into values that tests can compare. Error reports are
 * split into code, call text, file and line, and OutputEvents uses that parsing to reduce a whole
 * output to a list of events, which ExpectOutput holds against the expected set-up and frames.
 * Lines on standard error are picked out by their prefixes instead.
 */
#include "ProgramOutput.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>

namespace {

// Shared by ReportLine and ParseReport, so that writing and parsing keep to one format.
const std::string kReportPrefix = "[OpenGL Error] (";
const std::string kAfterCode = "): ";

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Tells OutputEvents where a driver log ends. A new kind of program line must be added here, or it
// is dropped when it follows a failed compile.
bool IsProgramLine(const std::string& line) {
    return StartsWith(line, kReportPrefix) || StartsWith(line, "Failed to compile ") ||
           StartsWith(line, "Warning: uniform '") || StartsWith(line, kVersionPrefix);
}

std::string Join(const std::vector<std::string>& events) {
    std::string text;
    for (const std::string& event : events)
        text += "  " + event + "\n";
    return text;
}

} // namespace

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string UniformWarning(const std::string& name) {
    return "Warning: uniform '" + name + "' does not exist!";
}

namespace {
const std::string kShaderFilePrefix = "Shader file \"";
const std::string kGlfwErrorPrefix = "GLFW error ";
} // namespace

std::string ShaderFileProblem(const std::string& path, const std::string& workingDirectory,
                              const std::string& reason) {
    std::string line = kShaderFilePrefix + path + "\"";
    if (!workingDirectory.empty())
        line += " (working directory: " + workingDirectory + ")";
    return line + ": " + reason;
}

std::string LargerThan(size_t bytes) {
    return "larger than " + std::to_string(bytes) + " bytes";
}

std::vector<std::string> ProgramErrorLines(const std::vector<std::string>& errLines) {
    std::vector<std::string> lines;
    for (const std::string& line : errLines) {
        if (StartsWith(line, kShaderFilePrefix) || StartsWith(line, kGlfwErrorPrefix))
            lines.push_back(line);
    }
    return lines;
}

std::vector<int> FileLinesNamed(const std::vector<std::string>& errLines, const std::string& file) {
    std::vector<int> numbers;
    const std::string prefix = file + ":";
    for (const std::string& line : errLines) {
        // atoi stops at the first character that is no digit, so for file "a.shader" the line
        // "a.shader:12: error" gives 12.
        if (StartsWith(line, prefix))
            numbers.push_back(std::atoi(line.c_str() + prefix.size()));
    }
    return numbers;
}

// Each text must match the reported call character for character. ParseReport uses the set to find
// where a call ends, and OutputEvents shortens a report to its call only if the call is listed.
const std::set<std::string> kCallTexts = {
    "glClear(GL_COLOR_BUFFER_BIT)",
    "glfwSwapBuffers(window)",
    "glfwPollEvents()",
    "glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr)",
    "glGenBuffers(1, &m_RendererID)",
    "glBindBuffer(GL_ARRAY_BUFFER, m_RendererID)",
    "glBufferData(GL_ARRAY_BUFFER, size, data, GL_STATIC_DRAW)",
    "glBindBuffer(GL_ARRAY_BUFFER, 0)",
    "glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_RendererID)",
    "glBufferData(GL_ELEMENT_ARRAY_BUFFER, count * sizeof(unsigned int), data, GL_STATIC_DRAW)",
    "glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0)",
    "glDeleteBuffers(1, &m_RendererID)",
    "glGenVertexArrays(1, &m_RendererID)",
    "glDeleteVertexArrays(1, &m_RendererID)",
    "glEnableVertexAttribArray(i)",
    // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one call text, split to fit the line
    "glVertexAttribPointer(i, element.count, element.type, element.normalized, layout.GetStride(), (const "
    "void*)offset)",
    "glBindVertexArray(m_RendererID)",
    "glBindVertexArray(0)",
    "glDeleteProgram(m_RendererID)",
    "glUseProgram(m_RendererID)",
    "glUseProgram(0)",
    "glUniform4f(GetUniformLocation(name), v0, v1, v2, v3)",
    "unsigned int location = glGetUniformLocation(m_RendererID, name.c_str())",
    "glAttachShader(program, vs)",
    "glAttachShader(program, fs)",
    "glLinkProgram(program)",
    "glValidateProgram(program)",
    "glDeleteShader(vs)",
    "glDeleteShader(fs)",
};

std::string ReportLine(const Report& report) {
    return kReportPrefix + std::to_string(report.code) + kAfterCode + report.callText + " " + report.file +
           ":" + std::to_string(report.line);
}

std::optional<Report> ParseReport(const std::string& line) {
    if (!StartsWith(line, kReportPrefix))
        return std::nullopt;
    // For "[OpenGL Error] (1282): glUseProgram(0) src/Shader.cpp:12" the digits give 1282 and the
    // rest begins at "glUseProgram". A line with no digits, or without "): " straight after them,
    // is not a report.
    size_t at = kReportPrefix.size();
    const size_t digits = at;
    while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])))
        ++at;
    if (at == digits || line.compare(at, kAfterCode.size(), kAfterCode) != 0)
        return std::nullopt;
    Report report;
    report.code = static_cast<unsigned>(std::strtoul(line.c_str() + digits, nullptr, 10));
    const std::string rest = line.substr(at + kAfterCode.size());

    // The last colon is the one before the line number, so colons earlier in the path do not
    // matter.
    const size_t colon = rest.rfind(':');
    if (colon == std::string::npos || colon + 1 == rest.size())
        return std::nullopt;
    for (size_t i = colon + 1; i < rest.size(); ++i) {
        // A minus sign is accepted only directly after the colon.
        if (!std::isdigit(static_cast<unsigned char>(rest[i])) && !(i == colon + 1 && rest[i] == '-'))
            return std::nullopt;
    }
    report.line = static_cast<int>(std::strtol(rest.c_str() + colon + 1, nullptr, 10));
    const std::string textAndFile = rest.substr(0, colon);
    size_t split = std::string::npos;
    // A call text and a path may both contain spaces, so known calls are tried first and the
    // longest match wins. In "glUseProgram(0) src/My File.cpp" the split is 15, the space after
    // the call, and the file keeps its own space.
    for (const std::string& known : kCallTexts) {
        if (textAndFile.size() > known.size() && StartsWith(textAndFile, known + " ") &&
            (split == std::string::npos || known.size() > split))
            split = known.size();
    }
    // For an unlisted call the last space is taken, which is right as long as the path has no
    // space.
    if (split == std::string::npos)
        split = textAndFile.rfind(' ');
    // A split at 0 would leave the call text empty.
    if (split == std::string::npos || split == 0)
        return std::nullopt;
    report.callText = textAndFile.substr(0, split);
    report.file = textAndFile.substr(split + 1);
    return report;
}

std::optional<Report> FirstReport(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        if (std::optional<Report> report = ParseReport(line))
            return report;
    }
    return std::nullopt;
}

std::vector<std::string> OutputEvents(const std::vector<std::string>& lines) {
    std::vector<std::string> events;
    bool inDriverLog = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // The version line is left out only as the very first line; anywhere else it counts as an
        // event.
        if (i == 0 && StartsWith(line, kVersionPrefix))
            continue;
        // This test comes before the skip, so the line that ends a driver log is itself still
        // recorded.
        if (IsProgramLine(line))
            inDriverLog = false;
        else if (inDriverLog)
            continue;
        const std::optional<Report> report = ParseReport(line);
        // Dropping code, file and line keeps expectations steady when source lines move. A report
        // of an unlisted call stays whole and so shows up in the comparison.
        events.push_back(report && kCallTexts.count(report->callText) ? report->callText : line);
        // The failure line is already recorded as an event; what follows is the driver's own
        // wording, skipped until the next program line.
        if (line == kFailedVertex || line == kFailedFragment)
            inDriverLog = true;
    }
    return events;
}

// With a frame count given, the output must hold exactly that many repeats of eachFrame after
// setUp; without one, the count is worked out from the output.
void ExpectOutput(const std::vector<std::string>& lines, const std::vector<std::string>& setUp,
                  const std::vector<std::string>& eachFrame, std::optional<int> frames) {
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(StartsWith(lines[0], kVersionPrefix)) << lines[0];
    const std::vector<std::string> events = OutputEvents(lines);
    std::vector<std::string> expected = setUp;
    int drawn = frames.value_or(0);
    if (!frames && !eachFrame.empty()) {
        // Closed from outside: as many whole frames as the output holds past the set-up.
        const size_t rest = events.size() > setUp.size() ? events.size() - setUp.size() : 0;
        // With 3 set-up events and 4 a frame, 11 events give 8 / 4 = 2 frames. With 13 the
        // division still gives 2, and the two left over make the comparison fail.
        drawn = static_cast<int>(rest / eachFrame.size());
        EXPECT_GE(drawn, 1) << "no frame was drawn";
    }
    for (int frame = 0; frame < drawn; ++frame)
        expected.insert(expected.end(), eachFrame.begin(), eachFrame.end());
    EXPECT_EQ(events, expected) << "the program wrote (driver log left out):\n"
                                << Join(events) << "expected:\n"
                                << Join(expected);
}

// Code 0 demands that no GLFW or shader file line was written; any other code demands exactly one
// such line, from GLFW, with that code and a description.
void ExpectGlfwReason(const std::vector<std::string>& errLines, int code) {
    const std::vector<std::string> reasons = ProgramErrorLines(errLines);
    if (code == 0) {
        EXPECT_EQ(reasons, std::vector<std::string>{}) << "GLFW has nothing to explain here";
        return;
    }
    // Stops here on a wrong count, so reasons[0] below exists.
    ASSERT_EQ(reasons.size(), 1U) << "expected one line of GLFW's reason on standard error";
    const std::string prefix = kGlfwErrorPrefix + std::to_string(code) + ": ";
    EXPECT_EQ(reasons[0].rfind(prefix, 0), 0U) << "expected \"" << prefix << "...\", got: " << reasons[0];
    EXPECT_GT(reasons[0].size(), prefix.size()) << "no description: " << reasons[0];
}
