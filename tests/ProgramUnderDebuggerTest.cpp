// A failed check under a debugger, and under a tracer that is not one.
#include "support/ProbedProgram.h"
#include "support/ProgramOutput.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

TEST(ProgramUnderDebugger, StopsOnTheLineOfTheFirstFailedCheck) {
    REQUIRE_TOOL(kGdb);
    // No shader file: the first failed check is the vertex stage's attach.
    const TempDir empty;
    RunOptions program = ProgramOptions();
    program.workingDirectory = empty.Path();
    program.environment["DEBUGINFOD_URLS"] = std::nullopt;
    program.timeout = std::chrono::seconds(240);
    const RunResult run =
        RunProgram(UnderTool(program, kGdb.path, {"-batch", "-nx", "-ex", "run", "-ex", "bt", "--args"}));

    ASSERT_FALSE(run.timedOut);
    EXPECT_NE(run.out.find("received signal SIGTRAP"), std::string::npos) << run.out << run.err;
    const std::optional<Report> report = FirstReport(run.OutLines());
    ASSERT_TRUE(report) << run.out;
    EXPECT_EQ(report->callText, kAttachVs) << "the first failed check";
    // What a user sees: the innermost frame is the failing check's own line, no `up` needed.
    std::smatch innermost;
    ASSERT_TRUE(std::regex_search(run.out, innermost, std::regex("\n#0 +([^\n]*)"))) << run.out;
    const std::string site = " at " + report->file + ":" + std::to_string(report->line);
    EXPECT_NE(innermost[1].str().find(site), std::string::npos) << "frame #0 is not" << site << ":\n"
                                                                << run.out;
}

TEST(ProgramUnderStrace, GoesOnToTheEndWhenTheTracerIsNoDebugger) {
    REQUIRE_TOOL(kStrace);
    const TempDir empty;
    const std::string trace = empty.Path() + "/trace";
    RunOptions program = ProbedProgram(3);
    program.workingDirectory = empty.Path();
    program.timeout = std::chrono::seconds(240);
    const RunResult run =
        RunProgram(UnderTool(program, kStrace.path, {"-f", "-qq", "-e", "trace=none", "-o", trace}));

    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, 0) << run;
    EXPECT_NE(ReadFile(trace).find("SIGTRAP"), std::string::npos) << "each failed check raised SIGTRAP";
    // Every check failed as it does without a tracer, and the frames went on.
    ExpectOutput(run.OutLines(), kNoStages, kUnlinkedFrame, 3);
}

} // namespace
