// The README's pictures are current: the animation and the still show the scene's
// colours as the program draws them, and the diagram's SVG was made from its
// template with the scene's values. ./scripts/pictures.sh remakes them all.
#include "support/Frames.h"
#include "support/Pictures.h"
#include "support/ProbedProgram.h"
#include "RampModel.h"
#include "SceneDiagram.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

const std::string kDocs = QUILVANE_SOURCE_DIR "/docs/";

TEST(Pictures, TheAnimationIsOneWholeColourCycleAsTheProgramDrawsIt) {
    REQUIRE_TOOL(kConvert);
    const std::vector<Rgb> colours = CentreColours(kDocs + "colour-cycle.gif");
    ASSERT_EQ(colours.size(), static_cast<size_t>(CycleLength()))
        << "docs/colour-cycle.gif has a frame per frame of one cycle by " << kRampModelSource
        << "; ./scripts/pictures.sh remakes it";
    EXPECT_TRUE(ShowsTheRamp(colours)) << "docs/colour-cycle.gif; ./scripts/pictures.sh remakes it";
}

TEST(Pictures, TheStillIsFrameSixteen) {
    REQUIRE_TOOL(kConvert);
    const std::vector<Rgb> colours = CentreColours(kDocs + "window.png");
    ASSERT_EQ(colours.size(), 1U);
    EXPECT_TRUE(Near(colours[0], ExpectedColour(16)))
        << "docs/window.png: " << FrameMismatch(16, colours[0]) << "; ./scripts/pictures.sh remakes it";
}

// The diagram's source: its template with the scene's values, as
// scripts/pictures.sh fills it in.
std::string DiagramSource(const TempDir& folder) {
    return folder.Write("frame.dot", FillSceneValues(ReadFile(kDocs + "frame.dot.in")));
}

TEST(Pictures, TheDiagramWasMadeFromItsTemplateWithTheScenesValues) {
    REQUIRE_TOOL(kSha256sum);
    const TempDir folder;
    RunOptions hash;
    hash.executable = kSha256sum.path;
    hash.arguments = {DiagramSource(folder)};
    const std::string source = RunProgram(hash).out.substr(0, 64);
    std::smatch made;
    const std::string svg = ReadFile(kDocs + "frame.svg");
    ASSERT_TRUE(std::regex_search(svg, made, std::regex("made from frame\\.dot, sha256 ([0-9a-f]{64})")))
        << "frame.svg does not name its source; ./scripts/pictures.sh remakes it";
    EXPECT_EQ(made[1].str(), source) << "frame.svg was not made from " << kDiagramSource
                                     << "; ./scripts/pictures.sh remakes it";
}

TEST(Pictures, TheDiagramsSourceRenders) {
    REQUIRE_TOOL(kDot);
    const TempDir folder;
    RunOptions render;
    render.executable = kDot.path;
    render.arguments = {"-Tsvg", DiagramSource(folder)};
    const RunResult run = RunProgram(render);
    EXPECT_EQ(run.exitStatus, 0) << run;
    EXPECT_NE(run.out.find("<svg"), std::string::npos);
}

} // namespace
