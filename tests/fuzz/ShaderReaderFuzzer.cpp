// libFuzzer target for the shader file reader: every input is written to a file
// and split, and the two texts must be made only of the input's own lines.
#include "Shader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string g_Path;

void RemoveInputFile() {
    unlink(g_Path.c_str());
}

const std::string& InputPath() {
    if (g_Path.empty()) {
        char pattern[] = "/tmp/quilvane-fuzz-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0)
            std::abort();
        close(fd);
        g_Path = pattern;
        std::atexit(RemoveInputFile);
    }
    return g_Path;
}

// The input's lines as the reader sees them: split at line feeds, a carriage
// return dropped only before a line feed, a last unterminated line kept.
std::vector<std::string> InputLines(const std::string& input) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < input.size()) {
        const size_t end = input.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(input.substr(start));
            break;
        }
        std::string line = input.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// True when `text` is a run of input lines in file order, none a directive,
// each ended by exactly one line feed.
bool MadeOfInputLines(const std::string& text, const std::vector<std::string>& lines) {
    if (!text.empty() && text.back() != '\n')
        return false;
    size_t next = 0;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        if (line.find("#shader") != std::string::npos)
            return false;
        while (next < lines.size() && lines[next] != line)
            ++next;
        if (next == lines.size())
            return false;
        ++next;
        start = end + 1;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream file(InputPath(), std::ios::binary | std::ios::trunc);
        file.write(input.data(), static_cast<std::streamsize>(input.size()));
    }
    const ShaderSources sources = SplitShaderFile(InputPath());
    const std::vector<std::string> lines = InputLines(input);
    if (!MadeOfInputLines(sources.vertexSource, lines) || !MadeOfInputLines(sources.fragmentSource, lines)) {
        std::fprintf(stderr, "a split text holds something that is not a line of the input\n");
        std::abort();
    }
    return 0;
}
