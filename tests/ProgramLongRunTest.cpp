// The real program over a long run: no GL error, and resident memory stays flat.
#include "support/ProbedProgram.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace {

std::map<long, long> ResidentByFrame(const std::string& log) {
    std::map<long, long> resident;
    for (const std::string& line : SplitLines(log)) {
        long frame = 0, kib = 0;
        if (std::sscanf(line.c_str(), "rss frame=%ld kib=%ld", &frame, &kib) == 2)
            resident[frame] = kib;
    }
    return resident;
}

TEST(ProgramLongRun, DrawsTwentyThousandFramesWithoutErrorsOrMemoryGrowth) {
    const TempDir folder;
    const std::string log = folder.Path() + "/events";
    RunOptions options = ProbedProgram(20001);
    options.environment["LP_NUM_THREADS"] = "0";
    options.environment["QUILVANE_PROBE_RSS_FRAMES"] = "2000,20000";
    options.environment["QUILVANE_PROBE_LOG"] = log;
    options.timeout = std::chrono::seconds(600);
    const RunResult run = RunProgram(options);

    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.OutLines().size(), 1U) << "no GL error report: " << run.out.substr(0, 2000);
    const auto resident = ResidentByFrame(ReadFile(log));
    ASSERT_EQ(resident.size(), 2U) << ReadFile(log);
    std::cout << "resident memory: frame 2000 " << resident.at(2000) << " KiB, frame 20000 "
              << resident.at(20000) << " KiB\n";
    EXPECT_LE(resident.at(20000), resident.at(2000) + 1024);
}

} // namespace
