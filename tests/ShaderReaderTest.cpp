#include "Shader.h"

#include "support/Files.h"

#include <gtest/gtest.h>

namespace {

struct ReaderCase {
    const char* name;
    std::string file;
    std::string vertex;
    std::string fragment;
};

std::ostream& operator<<(std::ostream& out, const ReaderCase& testCase) {
    return out << testCase.name;
}

class ShaderFileReader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ShaderFileReader, SplitsTheFileIntoItsTwoStageTexts) {
    const TempDir folder;
    const ShaderSources sources = SplitShaderFile(folder.Write("Case.shader", GetParam().file));
    EXPECT_EQ(sources.vertexSource, GetParam().vertex);
    EXPECT_EQ(sources.fragmentSource, GetParam().fragment);
}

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
        ReaderCase{"LoneCarriageReturnsStayInTheLine", "#shader vertex\nv1\rv2\nv3\r", "v1\rv2\nv3\r\n", ""},
        ReaderCase{"EmptyLineIsALoneLineFeed", "#shader vertex\nv1\n\nv2\n#shader fragment\n\n", "v1\n\nv2\n",
                   "\n"},
        ReaderCase{"LastLineWithoutLineFeedStillCounts", "#shader vertex\nv1\n#shader fragment\nf1", "v1\n",
                   "f1\n"},
        ReaderCase{"SectionEnteredTwiceAppendsInFileOrder",
                   "#shader vertex\nv1\n#shader fragment\nf1\n#shader vertex\nv2\n#shader fragment\nf2\n",
                   "v1\nv2\n", "f1\nf2\n"},
        ReaderCase{"LinesBeforeTheFirstStageBelongToNoStage",
                   "#version 330 core\n#shader geometry\nx\n#shader vertex\nv1\n", "v1\n", ""},
        ReaderCase{"NoDirectivesGivesTwoEmptyTexts", "void main() {}\n", "", ""},
        ReaderCase{"EmptyFileGivesTwoEmptyTexts", "", "", ""},
        ReaderCase{"NulBytesAreKeptAsText", std::string("#shader vertex\na\0b\n", 18),
                   std::string("a\0b\n", 4), ""}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ShaderFileReader, GivesTwoEmptyTextsForAFileThatCannotBeRead) {
    const TempDir folder;
    for (const std::string& path : {folder.Path() + "/Missing.shader", folder.Path()}) {
        const ShaderSources sources = SplitShaderFile(path);
        EXPECT_EQ(sources.vertexSource, "") << path;
        EXPECT_EQ(sources.fragmentSource, "") << path;
    }
}

} // namespace
