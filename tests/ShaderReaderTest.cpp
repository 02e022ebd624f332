/*
 * Compares what SplitShaderFile returns, and what it writes to standard error, with exact expected
 * texts. One table holds file contents with the two stage texts they must give; a second holds
 * actions that put a missing, odd or unreadable thing at the path, with the reason that must be
 * reported. Each test works in its own TempDir and captures std::cerr around the call, so the
 * captured output is compared whole and an extra line fails too. The size limit is tried from both
 * sides: one case in the second table goes over it, and the last test meets it exactly.
 */
#include "Shader.h"

#include "support/Files.h"
#include "support/ProgramOutput.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// One input with its expected results. `name` becomes the end of the test's name, so it must be
// unique in the table and hold only letters, digits and underscores. The default for `missing`
// lets the cases that expect silence leave it out.
struct ReaderCase {
    const char* name;
    std::string file;
    std::string vertex;
    std::string fragment;
    // The one line on standard error for a file that lacks a stage's directive ("": none).
    std::string missing = "";
};

// GoogleTest prints a parameter through this operator; without one it would dump the struct's
// bytes. It has to stand in the same namespace as the type for argument-dependent lookup to find
// it.
std::ostream& operator<<(std::ostream& out, const ReaderCase& testCase) {
    return out << testCase.name;
}

class ShaderFileReader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ShaderFileReader, SplitsTheFileIntoItsTwoStageTexts) {
    const TempDir folder;
    const StreamCapture err(std::cerr);
    const std::string path = folder.Write("Case.shader", GetParam().file);
    const ShaderSources sources = SplitShaderFile(path);
    EXPECT_EQ(sources.vertexSource, GetParam().vertex);
    EXPECT_EQ(sources.fragmentSource, GetParam().fragment);
    // The empty string selects the silent outcome. Otherwise the output must be exactly one
    // problem line with its line feed, so a second warning would fail as well.
    if (GetParam().missing.empty())
        EXPECT_EQ(err.Text(), "")
            << "a readable text file with both directives needs no word on standard error";
    else
        EXPECT_EQ(err.Text(), ShaderFileProblem(path, "", GetParam().missing) + "\n");
}

// Expected texts end in a line feed even where the file does not: "f1" at the end of the file
// gives "f1\n", and a final "v3\r" gives "v3\r\n", because a carriage return goes only when a line
// feed follows it. The NUL case passes lengths, since a plain literal would stop at its first zero
// byte: 15 bytes of vertex directive, 4 of text and 17 of fragment directive make the 36.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShaderFileReader,
    ::testing::Values(
        ReaderCase{"TwoSectionsOfTwoLines", "#shader vertex\nv1\nv2\n#shader fragment\nf1\nf2\n", "v1\nv2\n",
                   "f1\nf2\n"},
        ReaderCase{"CommentNamingTheDirectiveIsADirective",
                   "#shader vertex\nv1\n// see #shader below\nv2\n#shader fragment\nf1\n", "v1\nv2\n",
                   "f1\n"},
        ReaderCase{"DirectiveNamingNeitherStageSwitchesNothing",
                   "#shader vertex\nv1\n#shader geometry\ng1\n#shader fragment\nf1\n", "v1\ng1\n", "f1\n"},
        ReaderCase{"DirectiveNamingBothStagesStartsTheVertexStage",
                   "#shader fragment\nf1\n#shader fragment after vertex\nv1\n", "v1\n", "f1\n"},
        ReaderCase{"DirectiveNeedNotStartTheLine", "  #shader vertex\nv1\n\t#shader fragment\nf1\n", "v1\n",
                   "f1\n"},
        ReaderCase{"CrlfLineEndsBecomeLineFeeds", "#shader vertex\r\nv1\r\nv2\r\n#shader fragment\r\nf1\r\n",
                   "v1\nv2\n", "f1\n"},
        // Text mode on Windows would end the file at this byte.
        ReaderCase{"ByteOneAIsAnOrdinaryByte", "#shader vertex\n// \x1a\nv1\n#shader fragment\nf1\n",
                   "// \x1a\nv1\n", "f1\n"},
        ReaderCase{"LoneCarriageReturnsStayInTheLine", "#shader vertex\nv1\rv2\nv3\r", "v1\rv2\nv3\r\n", "",
                   kNoFragmentDirective},
        ReaderCase{"EmptyLineIsALoneLineFeed", "#shader vertex\nv1\n\nv2\n#shader fragment\n\n", "v1\n\nv2\n",
                   "\n"},
        ReaderCase{"LastLineWithoutLineFeedStillCounts", "#shader vertex\nv1\n#shader fragment\nf1", "v1\n",
                   "f1\n"},
        ReaderCase{"SectionEnteredTwiceAppendsInFileOrder",
                   "#shader vertex\nv1\n#shader fragment\nf1\n#shader vertex\nv2\n#shader fragment\nf2\n",
                   "v1\nv2\n", "f1\nf2\n"},
        ReaderCase{"LinesBeforeTheFirstStageBelongToNoStage",
                   "#version 330 core\n#shader geometry\nx\n#shader vertex\nv1\n", "v1\n", "",
                   kNoFragmentDirective},
        // A stage entered with nothing in it is no missing directive.
        ReaderCase{"DirectiveWithNothingAfterItIsNoMissingDirective",
                   "#shader fragment\nf1\n#shader vertex\n", "", "f1\n"},
        ReaderCase{"NoVertexDirectiveIsNamed", "#shader fragment\nf1\n", "", "f1\n", kNoVertexDirective},
        ReaderCase{"NoDirectivesGivesTwoEmptyTexts", "void main() {}\n", "", "", kNoDirectives},
        ReaderCase{"EmptyFileGivesTwoEmptyTexts", "", "", "", kNoDirectives},
        // A directive that names neither stage enters neither.
        ReaderCase{"OnlyAGeometryDirectiveNamesBothMissing", "#shader geometry\ng1\n", "", "", kNoDirectives},
        ReaderCase{"NulBytesAreKeptAsText", std::string("#shader vertex\na\0b\n#shader fragment\n", 36),
                   std::string("a\0b\n", 4), ""}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A file the reader will not read, or reads but warns about: what it leaves in
// the shader file's place, and the reason it gives on standard error.
struct UnreadableCase {
    const char* name;
    // Gets a path where nothing exists yet and may leave it so. An ASSERT inside it returns from
    // this function only, and the test body then goes on.
    std::function<void(const std::string& path)> make;
    std::string reason;
};

std::ostream& operator<<(std::ostream& out, const UnreadableCase& testCase) {
    return out << testCase.name;
}

// Takes the wording from the standard library, so the expected reason follows the platform's own
// message instead of a text fixed here.
std::string Message(std::errc cause) {
    return std::make_error_code(cause).message();
}

// Binary mode keeps Windows from turning line feeds into two bytes, which would upset the exact
// sizes and the UTF-16 cases. The stream is a temporary, so the file is closed and complete when
// this returns.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class UnreadableShaderFile : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableShaderFile, GivesTwoEmptyTextsAndSaysWhyOnStandardError) {
    const TempDir folder;
    // Only the folder exists at this point; Write is not used, because the case itself decides
    // what stands at the path.
    const std::string path = folder.Path() + "/Case.shader";
    GetParam().make(path);
    ShaderSources sources;
    std::string err;
    {
        // The capture covers just the call under test, and its text is copied out before the block
        // ends its life.
        const StreamCapture capture(std::cerr);
        sources = SplitShaderFile(path);
        err = capture.Text();
    }
    EXPECT_EQ(sources.vertexSource, "");
    EXPECT_EQ(sources.fragmentSource, "");
    // An absolute path needs no working directory to be found.
    EXPECT_EQ(err, ShaderFileProblem(path, "", GetParam().reason) + "\n");
}

// A function and not a constant table, because the list grows by the cases that need POSIX calls.
// In the big-endian case the length 6 is given for the same reason as in the NUL case above: the
// bytes after the mark include zeros.
std::vector<UnreadableCase> UnreadableCases() {
    std::vector<UnreadableCase> cases = {
        {"Missing", [](const std::string&) {}, Message(std::errc::no_such_file_or_directory)},
        {"Folder", [](const std::string& path) { std::filesystem::create_directory(path); },
         Message(std::errc::is_a_directory)},
        // One byte over the limit is refused; reading stops there.
        {"LargerThanTheLimit",
         [](const std::string& path) {
             // The directive line adds 15 bytes to a filling that already has the size of the
             // limit, so the file is 15 bytes too large.
             WriteBytes(path, "#shader vertex\n" + std::string(kMaxShaderFileBytes, ' '));
         },
         LargerThan(kMaxShaderFileBytes)},
        // Notepad's "Unicode": read, but no directive is found in it.
        {"Utf16LittleEndian",
         [](const std::string& path) { WriteBytes(path, Utf16LittleEndian("#shader vertex\nv1\n")); },
         kUtf16Text},
        {"Utf16BigEndian",
         [](const std::string& path) { WriteBytes(path, std::string("\xFE\xFF\0#\0s", 6)); }, kUtf16Text},
    };
#ifndef _WIN32
    // create_symlink takes the target first and the new link second. The dangling link points at a
    // name that is never created, so it must give the same reason as a missing file; the loop
    // points at itself, so resolving it can never end at a file.
    const std::vector<UnreadableCase> posix = {
        // Opening a FIFO with no writer would block for ever.
        {"Fifo", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, kNotARegularFile},
        // A device that never ends.
        {"LinkToDevZero", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
         kNotARegularFile},
        {"DanglingLink",
         [](const std::string& path) { std::filesystem::create_symlink(path + ".gone", path); },
         Message(std::errc::no_such_file_or_directory)},
        {"LinkLoop", [](const std::string& path) { std::filesystem::create_symlink(path, path); },
         Message(std::errc::too_many_symbolic_link_levels)},
    };
    cases.insert(cases.end(), posix.begin(), posix.end());
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, UnreadableShaderFile, ::testing::ValuesIn(UnreadableCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A plain TEST may share the fixture's name, because the table's tests run under the prefix
// "Cases/" and so form another suite.
TEST(ShaderFileReader, ReadsAFileOfExactlyTheLimitWithoutAWord) {
    const TempDir folder;
    const std::string path = folder.Path() + "/Case.shader";
    const std::string header = "#shader fragment\n#shader vertex\n";
    // The two directives take 17 + 15 = 32 bytes. Spaces fill all but one of the rest and a line
    // feed takes the last byte, so the file meets the limit exactly. With the vertex directive
    // second, the whole filling, limit minus 32 bytes, is vertex text, and neither directive is
    // missing.
    WriteBytes(path, header + std::string(kMaxShaderFileBytes - header.size() - 1, ' ') + "\n");
    const StreamCapture capture(std::cerr);
    const ShaderSources sources = SplitShaderFile(path);
    EXPECT_EQ(sources.vertexSource.size(), kMaxShaderFileBytes - header.size());
    EXPECT_EQ(capture.Text(), "");
}

} // namespace
