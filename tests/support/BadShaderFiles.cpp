#include "BadShaderFiles.h"

#include "Scene.h"

#include "Files.h"
#include "ProgramOutput.h"
#include "ShaderTexts.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>

namespace {

std::string Binary(size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
        if (byte == '#') // keep directives out, so the case stays what it says
            byte = '$';
    }
    return bytes;
}

std::string ManyCommentLines(size_t bytes) {
    std::string lines;
    while (lines.size() < bytes)
        lines += "// a comment line that the compiler reads and throws away, many times over\n";
    return lines;
}

std::string WithCrlf(const std::string& text) {
    return std::regex_replace(text, std::regex("\n"), "\r\n");
}

} // namespace

std::ostream& operator<<(std::ostream& out, const BadFile& testCase) {
    return out << testCase.name;
}

const std::vector<BadFile>& BadShaderFiles() {
    static const std::vector<BadFile> files = {

        BadFile{"Missing", std::nullopt, kNoStages, kUnlinkedFrame},
        // The same, closed the way a user closes the window, at whatever frame that lands.
        BadFile{"MissingClosedByTheUser", std::nullopt, kNoStages, kUnlinkedFrame,
                Close::ByWindowManagerRequest},
        BadFile{"FolderInItsPlace", "/", kNoStages, kUnlinkedFrame},
        BadFile{"Empty", "", kNoStages, kUnlinkedFrame},
        BadFile{"BinaryBytes", Binary(size_t{64} << 10), kNoStages, kUnlinkedFrame},
        BadFile{"MegabytesOfComments",
                std::string(kGoodVertex) + ManyCommentLines(3 << 20) + kGoodFragment +
                    ManyCommentLines(1 << 20),
                {},
                {}},
        BadFile{"NoDirectives", "#version 330 core\nvoid main() {}\n", kNoStages, kUnlinkedFrame},
        // Mesa links a program from one good stage: the fragment stage alone has the colour.
        BadFile{
            "VertexSyntaxError", std::string(kBrokenVertex) + kGoodFragment, {kFailedVertex, kAttachVs}, {}},
        // The vertex stage alone links too, and that program has no colour uniform.
        BadFile{"FragmentSyntaxError",
                std::string(kGoodVertex) + kBrokenFragment,
                {kFailedFragment, kAttachFs, kColourWarning},
                {}},
        // Both stages compile but do not fit together: the link fails without a word.
        BadFile{"StagesThatDoNotLink", std::string(kVertexWithVec3Out) + kFragmentWithVec4In,
                kUnlinkedSetUpTail, kUnlinkedFrame},
        BadFile{"NoColourUniform", std::string(kGoodVertex) + kFragmentWithoutColour, {kColourWarning}, {}},
        BadFile{"CrlfLineEnds", WithCrlf(std::string(kGoodVertex) + kGoodFragment), {}, {}}};
    return files;
}

void LayOut(const BadFile& testCase, const std::string& folder) {
    const std::filesystem::path file = std::filesystem::path(folder) / Scene::kShaderPath;
    if (!testCase.content)
        return;
    if (*testCase.content == "/") {
        std::filesystem::create_directories(file);
        return;
    }
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << *testCase.content;
}
