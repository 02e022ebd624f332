// The real program over a long run: no GL error, and resident memory grows no more than raw GL's.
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

// Resident memory at frames 2000 and 20000 of a 20,000-frame run of `executable`.
struct LongRun {
    RunResult run;
    std::map<long, long> resident;
    long Growth() const { return resident.at(20000) - resident.at(2000); }
};

LongRun RunLong(const std::string& executable) {
    const TempDir folder;
    const std::string log = folder.Path() + "/events";
    RunOptions options = ProbedProgram(20001, executable);
    options.environment["LP_NUM_THREADS"] = "0";
    options.environment["QUILVANE_PROBE_RSS_FRAMES"] = "2000,20000";
    options.environment["QUILVANE_PROBE_LOG"] = log;
    options.timeout = std::chrono::seconds(600);
    LongRun result{RunProgram(options), {}};
    result.resident = ResidentByFrame(ReadFile(log));
    return result;
}

// The driver's own growth over a long run changes with each Mesa release (1 MiB
// over these frames in some), so the program is held to the raw-GL baseline run
// the same way, not to a fixed figure: what the wrappers add must not grow.
constexpr long kMarginKiB = 256;

TEST(ProgramLongRun, DrawsTwentyThousandFramesWithoutErrorsOrMoreMemoryGrowthThanRawGl) {
    const LongRun program = RunLong(kProgram);
    ASSERT_FALSE(program.run.timedOut);
    EXPECT_EQ(program.run.exitStatus, 0) << program.run;
    EXPECT_EQ(program.run.OutLines().size(), 1U) << "no GL error report: " << program.run.out.substr(0, 2000);
    ASSERT_EQ(program.resident.size(), 2U) << "the probe logged no resident memory for the program";

    const LongRun baseline = RunLong(kBaseline);
    ASSERT_FALSE(baseline.run.timedOut);
    ASSERT_EQ(baseline.run.exitStatus, 0) << baseline.run;
    ASSERT_EQ(baseline.resident.size(), 2U) << "the probe logged no resident memory for the baseline";

    std::cout << "resident memory from frame 2000 to 20000: program " << program.resident.at(2000) << " to "
              << program.resident.at(20000) << " KiB, raw-GL baseline " << baseline.resident.at(2000)
              << " to " << baseline.resident.at(20000) << " KiB\n";
    EXPECT_LE(program.Growth(), baseline.Growth() + kMarginKiB)
        << "KiB the program grew by, against the baseline's " << baseline.Growth() << " KiB";
}

} // namespace
