#include "BadShaderFiles.h"

#include "Scene.h"
#include "Shader.h"

#include "Files.h"
#include "ProgramOutput.h"
#include "ShaderTexts.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <system_error>
#ifndef _WIN32
#include <sys/stat.h>
#endif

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
    const std::string good = std::string(kGoodVertex) + kGoodFragment;
    const std::string noSuchFile = std::make_error_code(std::errc::no_such_file_or_directory).message();
    static const std::vector<BadFile> files = {

        BadFile{"Missing", Place::Nothing, "", noSuchFile, kNoStages, kUnlinkedFrame, Close::ByProbe,
                Shows::Black},
        // The same, closed the way a user closes the window, at whatever frame that lands.
        BadFile{"MissingClosedByTheUser", Place::Nothing, "", noSuchFile, kNoStages, kUnlinkedFrame,
                Close::ByWindowManagerRequest},
        BadFile{"FolderInItsPlace", Place::Folder, "",
                std::make_error_code(std::errc::is_a_directory).message(), kNoStages, kUnlinkedFrame},
        BadFile{"Empty", Place::File, "", kNoDirectives, kNoStages, kUnlinkedFrame},
        BadFile{"BinaryBytes", Place::File, Binary(size_t{64} << 10), kNoDirectives, kNoStages,
                kUnlinkedFrame},
        BadFile{"MegabytesOfComments",
                Place::File,
                std::string(kGoodVertex) + ManyCommentLines(3 << 20) + kGoodFragment +
                    ManyCommentLines(1 << 20),
                "",
                {},
                {}},
        // A good file past the size limit is not read at all.
        BadFile{"LargerThanTheLimit", Place::File, good + std::string(kMaxShaderFileBytes, '\n'),
                LargerThan(kMaxShaderFileBytes), kNoStages, kUnlinkedFrame},
        // Notepad's "Unicode": the directives are not found in it.
        BadFile{"Utf16Text", Place::File, Utf16LittleEndian(good), kUtf16Text, kNoStages, kUnlinkedFrame},
        BadFile{"NoDirectives", Place::File, "#version 330 core\nvoid main() {}\n", kNoDirectives, kNoStages,
                kUnlinkedFrame},
        // Mesa links a program from one good stage: the fragment stage alone has the
        // colour, but with no vertex stage nothing places the quad.
        BadFile{"VertexSyntaxError",
                Place::File,
                std::string(kBrokenVertex) + kGoodFragment,
                "",
                {kFailedVertex, kAttachVs},
                {},
                Close::ByProbe,
                Shows::Black,
                {3}},
        // The vertex stage alone links too: that program has no colour uniform, and
        // Mesa fills the quad white.
        BadFile{"FragmentSyntaxError",
                Place::File,
                std::string(kGoodVertex) + kBrokenFragment,
                "",
                {kFailedFragment, kAttachFs, kColourWarning},
                {},
                Close::ByProbe,
                Shows::White,
                {8}},
        // Both stages compile but do not fit together: the link fails without a word.
        BadFile{"StagesThatDoNotLink", Place::File, std::string(kVertexWithVec3Out) + kFragmentWithVec4In, "",
                kUnlinkedSetUpTail, kUnlinkedFrame, Close::ByProbe, Shows::Black},
        BadFile{"NoColourUniform",
                Place::File,
                std::string(kGoodVertex) + kFragmentWithoutColour,
                "",
                {kColourWarning},
                {}},
        BadFile{"CrlfLineEnds", Place::File, WithCrlf(good), "", {}, {}},

        // Opening a FIFO that nothing writes to would wait for ever, deaf to the close request.
        BadFile{"Fifo", Place::Fifo, "", kNotARegularFile, kNoStages, kUnlinkedFrame,
                Close::ByWindowManagerRequest},
        // Devices that never end: one would fill the memory, the other the time.
        BadFile{"LinkToDevZero", Place::Link, "/dev/zero", kNotARegularFile, kNoStages, kUnlinkedFrame},
        BadFile{"LinkToDevUrandom", Place::Link, "/dev/urandom", kNotARegularFile, kNoStages, kUnlinkedFrame,
                Close::ByWindowManagerRequest},
        BadFile{"DanglingLink", Place::Link, "Gone.shader", noSuchFile, kNoStages, kUnlinkedFrame},
        BadFile{"LinkLoop", Place::Link, "Basic.shader",
                std::make_error_code(std::errc::too_many_symbolic_link_levels).message(), kNoStages,
                kUnlinkedFrame},
        BadFile{"NoReadPermission", Place::Unreadable, good,
                std::make_error_code(std::errc::permission_denied).message(), kNoStages, kUnlinkedFrame}};
    return files;
}

bool IsPosixOnly(const BadFile& testCase) {
    return testCase.place == Place::Fifo || testCase.place == Place::Link ||
           testCase.place == Place::Unreadable;
}

void LayOut(const BadFile& testCase, const std::string& folder) {
    namespace fs = std::filesystem;
    const fs::path file = fs::path(folder) / Scene::kShaderPath;
    if (testCase.place == Place::Nothing)
        return;
    fs::create_directories(file.parent_path());
    switch (testCase.place) {
    case Place::Nothing:
        return;
    case Place::Folder:
        fs::create_directory(file);
        return;
    case Place::File:
    case Place::Unreadable:
        std::ofstream(file, std::ios::binary) << testCase.content;
        break;
    case Place::Fifo:
#ifndef _WIN32
        if (mkfifo(file.c_str(), 0600) != 0)
            throw std::runtime_error("cannot make a FIFO at " + file.string());
#endif
        return;
    case Place::Link:
        fs::create_symlink(testCase.content, file);
        return;
    }
    if (testCase.place == Place::Unreadable)
        fs::permissions(file, fs::perms::none);
}
