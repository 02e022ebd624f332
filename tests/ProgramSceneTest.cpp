// What the real program draws, read back from each frame before its swap.
#include "Scene.h"

#include "support/Frames.h"
#include "support/ProbedProgram.h"
#include "support/ProgramOutput.h"
#include "RampModel.h"
#include "support/ShaderTexts.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

// Runs the program for `frames` frames and returns what each frame drew.
std::vector<Frame> DrawnFrames(int frames, RunResult& run) {
    // The dump is read back while the folder object is still in scope. The frames are the return
    // value and the run's result goes out through the run parameter, so a caller can check both
    // from one start of the program.
    const TempDir folder;
    const std::string dump = folder.Path() + "/frames";
    RunOptions options = ProbedProgram(frames);
    options.environment["QUILVANE_PROBE_FRAMES"] = dump;
    run = RunProgram(options);
    return ReadFrames(dump);
}

// The tests below index the frames with CycleLength() / 4 and TurningFrames()[2], so this count
// must stay above both.
const int kFrames = FramesOfACycleAndItsTurns();

class ProgramScene : public ::testing::Test {
protected:
    // The program runs once, before the first test of the suite, and the tests share that result.
    // They must only read s_Run and s_Frames, since a change would leak into whichever test comes
    // next.
    static void SetUpTestSuite() { s_Frames = DrawnFrames(kFrames, s_Run); }
    static RunResult s_Run;
    static std::vector<Frame> s_Frames;
};
RunResult ProgramScene::s_Run;
std::vector<Frame> ProgramScene::s_Frames;

TEST_F(ProgramScene, DrawsEveryFrameItPresentsAndExitsCleanly) {
    EXPECT_EQ(s_Run.exitStatus, 0) << s_Run;
    // Fatal, because the next lines read s_Frames[0], which does not exist when the program died
    // before it drew.
    ASSERT_EQ(s_Frames.size(), static_cast<size_t>(kFrames));
    EXPECT_EQ(s_Frames[0].width, 640);
    EXPECT_EQ(s_Frames[0].height, 480);
    EXPECT_EQ(s_Run.OutLines().size(), 1U) << "only the version line: " << s_Run.out;
}

TEST_F(ProgramScene, RedClimbsAndFallsByOneStepAFrameWhileGreenAndBlueStay) {
    ASSERT_EQ(s_Frames.size(), static_cast<size_t>(kFrames));
    EXPECT_TRUE(ShowsTheRamp(Centres(s_Frames)));
}

TEST_F(ProgramScene, QuadCoversTheMiddleHalfOfTheViewport) {
    ASSERT_EQ(s_Frames.size(), static_cast<size_t>(kFrames));
    for (const int frame : {0, CycleLength() / 4, TurningFrames()[2]})
        EXPECT_TRUE(ShowsTheQuadInViewport(s_Frames[frame], frame));
}

TEST(ProgramSceneShader, AShaderWithoutTheColourUniformIsWarnedAboutOnceInARunOfManyFrames) {
    const TempDir folder;
    // The shader path is relative, so the program finds this file only because its working
    // directory is set to the same folder below.
    folder.Write(Scene::kShaderPath, std::string(kGoodVertex) + kFragmentWithoutColour);
    RunOptions options = ProbedProgram(60);
    options.workingDirectory = folder.Path();
    const RunResult run = RunProgram(options);

    EXPECT_EQ(run.exitStatus, 0) << run;
    const auto lines = run.OutLines();
    // The version line and one warning. A warning repeated in each of the 60 frames would give 61
    // lines. The check is fatal because lines[1] is read next.
    ASSERT_EQ(lines.size(), 2U) << run.out;
    EXPECT_EQ(lines[1], kColourWarning);
}

TEST(ProgramSceneLifetime, ClosingDeletesEveryObjectShaderFirstWhileTheContextIsCurrent) {
    const TempDir folder;
    const std::string log = folder.Path() + "/events";
    RunOptions options = ProbedProgram(3);
    options.environment["QUILVANE_PROBE_LOG"] = log;
    const RunResult run = RunProgram(options);
    ASSERT_EQ(run.exitStatus, 0) << run;

    const std::vector<std::string> events = SplitLines(ReadFile(log));
    // Four creations and five teardown events. Fatal, because the code below reads events[0] to
    // events[3] and starts a range at the fifth.
    ASSERT_EQ(events.size(), 9U) << ReadFile(log);

    unsigned int vertexArray = 0, vertices = 0, indices = 0, program = 0;
    // OpenGL chooses the object names, so they are read from the log instead of being fixed here.
    // sscanf returns 1 only when the words before the number match and a number follows, which
    // also pins the order of creation.
    ASSERT_EQ(std::sscanf(events[0].c_str(), "create vertexarray %u", &vertexArray), 1) << events[0];
    ASSERT_EQ(std::sscanf(events[1].c_str(), "create buffer %u", &vertices), 1) << events[1];
    ASSERT_EQ(std::sscanf(events[2].c_str(), "create buffer %u", &indices), 1) << events[2];
    ASSERT_EQ(std::sscanf(events[3].c_str(), "create program %u", &program), 1) << events[3];
    // Everything after the creations must match exactly and in order: the objects go in the
    // reverse of the order they were made, and glfwTerminate comes last. If the program was
    // created as 3, the first line expected is "delete program 3 current=1 gone=1".
    const std::vector<std::string> teardown(events.begin() + 4, events.end());
    EXPECT_EQ(teardown, (std::vector<std::string>{
                            "delete program " + std::to_string(program) + " current=1 gone=1",
                            "delete buffer " + std::to_string(indices) + " current=1 gone=1",
                            "delete buffer " + std::to_string(vertices) + " current=1 gone=1",
                            "delete vertexarray " + std::to_string(vertexArray) + " current=1 gone=1",
                            "glfwTerminate current=1",
                        }));
}

} // namespace

namespace {

// The names of the calls apitrace recorded, in order.
std::vector<std::string> RecordedCalls(const std::string& trace) {
    std::vector<std::string> calls;
    // A call line starts with its number, then the function's name and an opening bracket: "12
    // glClear(" gives glClear. Lines of any other shape are skipped. The name has no gl prefix in
    // the pattern, so glX calls are kept too.
    const std::regex call(R"(^[0-9]+ ([A-Za-z0-9_]+)\()");
    for (const std::string& line : ApitraceDumpLines(trace)) {
        std::smatch match;
        if (std::regex_search(line, match, call))
            calls.push_back(match[1].str());
    }
    return calls;
}

TEST(ProgramSceneCalls, EachFrameMakesOnlyTheSceneCallsEachInsideItsCheck) {
    REQUIRE_TOOL(kApitrace);
    const TempDir folder;
    const std::string trace = folder.Path() + "/quilvane.trace";
    RunOptions program = ProbedProgram(6);
    program.environment["QUILVANE_PROBE_NO_LIBGLX"] = "1";
    const RunOptions options = UnderTool(program, kApitrace.path, {"trace", "--output=" + trace});
    const RunResult run = RunProgram(options);
    // Fatal, since the trace of a run that failed would only add misleading differences below.
    ASSERT_EQ(run.exitStatus, 0) << run;

    const std::vector<std::string> calls = RecordedCalls(trace);
    std::vector<size_t> swaps;
    // Positions in calls are kept, not just a count, because the loop at the end cuts the list at
    // them.
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i] == "glXSwapBuffers")
            swaps.push_back(i);
    }
    // GLFW presents once while creating the window, then the program six times.
    ASSERT_EQ(swaps.size(), 7U);

    // From one swap to the next: the swap's and the poll's checks, then the frame; two
    // glGetError calls per checked statement (drain, then report).
    const std::string e = "glGetError";
    // The four leading calls are the report after the previous swap, the drain and report around
    // the poll, which makes no GL call of its own, and the drain before glClear. After that, each
    // pair is the report of one statement and the drain of the next. A new checked GL call in the
    // frame therefore adds its name and two more entries here.
    const std::vector<std::string> frame = {e,
                                            e,
                                            e,
                                            e,
                                            "glClear",
                                            e,
                                            e,
                                            "glUseProgram",
                                            e,
                                            e,
                                            "glUniform4f",
                                            e,
                                            e,
                                            "glBindVertexArray",
                                            e,
                                            e,
                                            "glBindBuffer",
                                            e,
                                            e,
                                            "glDrawElements",
                                            e,
                                            e,
                                            "glXSwapBuffers"};
    // Frame 0 also holds the set-up; frames 1 to 5 are steady.
    for (size_t k = 1; k + 1 < swaps.size(); ++k) {
        // Starts just after swap k and ends with swap k + 1 included, as the expected list does.
        // With swaps at 40 and 63 it takes calls 41 to 63, which is 23 names. The casts are there
        // because iterator offsets are signed.
        const std::vector<std::string> recorded(calls.begin() + static_cast<std::ptrdiff_t>(swaps[k]) + 1,
                                                calls.begin() + static_cast<std::ptrdiff_t>(swaps[k + 1]) +
                                                    1);
        // Whole lists are compared, so an extra, missing or reordered call fails. Not fatal, so
        // each steady frame gets its own verdict.
        EXPECT_EQ(recorded, frame) << "frame " << k;
    }
}

} // namespace
