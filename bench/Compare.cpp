// quilvane-compare: runs the real program and the raw-GL baseline in turns
// (A B A B ...), each driven from outside for a fixed number of frames, and
// reports start-up, steady frame rate and peak memory as program/baseline ratios.
//
// With --instructions it also counts, under callgrind, the instructions each
// executes: a figure that the machine's load does not move.
//
//   quilvane-compare [--rounds N] [--frames N] [--warmup N] [--instructions]
#include "Median.h"
#include "support/ProbedProgram.h"
#include "support/Tools.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Figures of one run. Start-up spans the process start to the timestamp of frame 1; the frame rate
// covers only the frames after the warm-up.
struct Sample {
    double startupMs = 0;
    double framesPerSecond = 0;
    double peakMiB = 0;
};

struct Settings {
    int rounds = 5;
    long frames = 2000;
    long warmup = 200;
    bool instructions = false;
};

// Every run of either executable, timed or counted, takes its options from here, so both sides see
// the same environment.
RunOptions Driven(const char* executable, long frames) {
    RunOptions options = ProbedProgram(frames, executable);
    // Swaps not held to a refresh, and llvmpipe on one thread, for steadier figures.
    options.environment["vblank_mode"] = "0";
    options.environment["LP_NUM_THREADS"] = "0";
    // Mesa's on-disk shader cache would let whichever program ran first pay for
    // the compile that the other then skips.
    options.environment["MESA_SHADER_CACHE_DISABLE"] = "true";
    // This limit also covers the callgrind runs, which execute many times slower than native ones.
    options.timeout = std::chrono::seconds(600);
    return options;
}

// Instructions executed by a whole run of `frames` frames, counted by callgrind.
long long Instructions(const char* executable, long frames) {
    // The tool wraps the options Driven made, so the counted run keeps the same frame count and
    // environment as a timed one.
    const RunOptions options = UnderTool(Driven(executable, frames), kValgrind.path,
                                         {"--tool=callgrind", "--callgrind-out-file=/dev/null"});
    const RunResult run = RunProgram(options);
    // Callgrind writes its total to stderr after this label. The exit status is tested as well,
    // since a total alone does not show that the run succeeded.
    const auto at = run.err.find("Collected : ");
    if (run.exitStatus != 0 || at == std::string::npos) {
        std::fprintf(stderr, "callgrind run of %s failed:\n%s", executable, run.err.c_str());
        // A count is never negative, so -1 can mark failure; main tests for it before dividing.
        return -1;
    }
    return std::atoll(run.err.c_str() + at + std::strlen("Collected : "));
}

// Maps frame number to nanoseconds. Lines of another form are skipped and a repeated frame
// overwrites its earlier time, so the map's size is the number of distinct frames timed.
std::map<long, long long> FrameTimes(const std::string& log) {
    std::map<long, long long> times;
    for (const std::string& line : SplitLines(log)) {
        long frame = 0;
        long long ns = 0;
        if (std::sscanf(line.c_str(), "time frame=%ld ns=%lld", &frame, &ns) == 2)
            times[frame] = ns;
    }
    return times;
}

// Runs the executable once and fills `sample` from its log and run result. On failure it prints
// the run's output, returns false and leaves `sample` as it was.
bool Measure(const char* executable, const Settings& settings, Sample& sample) {
    // Declared first, so the folder outlives both the run that writes the log and the read after
    // it.
    const TempDir folder;
    const std::string log = folder.Path() + "/events";
    RunOptions options = Driven(executable, settings.frames);
    options.environment["QUILVANE_PROBE_LOG"] = log;
    // Three frames are enough: the first for start-up, the other two as the ends of the steady
    // stretch. The defaults give "1,200,2000".
    options.environment["QUILVANE_PROBE_TIME_FRAMES"] =
        "1," + std::to_string(settings.warmup) + "," + std::to_string(settings.frames);
    const RunResult run = RunProgram(options);
    const auto times = FrameTimes(ReadFile(log));
    if (run.exitStatus != 0 || times.size() != 3) {
        std::fprintf(stderr, "%s: status %d, %zu timestamps\n%s%s", executable, run.exitStatus, times.size(),
                     run.out.c_str(), run.err.c_str());
        return false;
    }
    // The subtraction below holds only while the log's ns values count from the same epoch as the
    // clock behind run.started.
    const long long startedNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(run.started.time_since_epoch()).count();
    sample.startupMs = static_cast<double>(times.at(1) - startedNs) / 1e6;
    // From the end of the warm-up to the last frame there are frames - warmup frames. With the
    // defaults that is 1800; if they take 900,000,000 ns, the rate is 1800 * 1e9 / 9e8 = 2000
    // frames per second.
    sample.framesPerSecond = static_cast<double>(settings.frames - settings.warmup) * 1e9 /
                             static_cast<double>(times.at(settings.frames) - times.at(settings.warmup));
    sample.peakMiB = static_cast<double>(run.peakResidentKiB) / 1024.0;
    return true;
}

// (A name for the member pointer's type: clang-format 14 and 19 lay out a
// member pointer declared with its name differently.)
using SampleField = double Sample::*;

// One row of the report. The member pointer lets a single loop in main handle every figure, and
// higherIsBetter decides whether its best value is the largest or the smallest.
struct Metric {
    const char* name;
    SampleField field;
    bool higherIsBetter;
};

} // namespace

int main(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        // Options that take a value match only when another argument follows, so argv[++i] stays
        // within the arguments.
        const bool valued = i + 1 < argc;
        if (std::strcmp(argv[i], "--instructions") == 0)
            settings.instructions = true;
        else if (valued && std::strcmp(argv[i], "--rounds") == 0)
            settings.rounds = std::atoi(argv[++i]);
        else if (valued && std::strcmp(argv[i], "--frames") == 0)
            settings.frames = std::atol(argv[++i]);
        else if (valued && std::strcmp(argv[i], "--warmup") == 0)
            settings.warmup = std::atol(argv[++i]);
        else
            settings.rounds = 0;
    }
    // Measure needs three distinct frames: a warm-up of 1 would coincide with the first frame and
    // leave two timestamps. Text without a number is read as 0, which these bounds refuse. At
    // least one round also keeps the lists below from being empty, as Median requires.
    if (settings.rounds < 1 || settings.warmup < 2 || settings.frames <= settings.warmup) {
        std::fprintf(
            stderr,
            "usage: %s [--rounds N] [--frames N] [--warmup N] [--instructions], 2 <= warmup < frames\n",
            argv[0]);
        return 2;
    }

    std::vector<Sample> program, baseline;
    for (int round = 0; round < settings.rounds; ++round) {
        Sample a, b;
        // Taking turns spreads a drift in the machine's load over both sides. One failed run ends
        // the comparison, so the two lists stay the same length.
        if (!Measure(kProgram, settings, a) || !Measure(kBaseline, settings, b))
            return 1;
        program.push_back(a);
        baseline.push_back(b);
        std::printf("round %d: program %.1f ms, %.0f frames/s, %.1f MiB | baseline %.1f ms, %.0f frames/s, "
                    "%.1f MiB\n",
                    round + 1, a.startupMs, a.framesPerSecond, a.peakMiB, b.startupMs, b.framesPerSecond,
                    b.peakMiB);
    }

    const Metric metrics[] = {{"start-up to first frame (ms)", &Sample::startupMs, false},
                              {"steady frames per second", &Sample::framesPerSecond, true},
                              {"peak resident memory (MiB)", &Sample::peakMiB, false}};
    std::printf("\n%d rounds of %ld frames (rate over frames %ld-%ld), vblank_mode=0 LP_NUM_THREADS=0\n",
                settings.rounds, settings.frames, settings.warmup, settings.frames);
    std::printf("%-30s %12s %12s %12s %12s %12s %12s\n", "metric", "prog best", "base best", "ratio best",
                "prog median", "base median", "ratio median");
    for (const Metric& metric : metrics) {
        std::vector<double> a, b;
        for (const Sample& sample : program)
            a.push_back(sample.*metric.field);
        for (const Sample& sample : baseline)
            b.push_back(sample.*metric.field);
        const auto best = [&](const std::vector<double>& values) {
            return metric.higherIsBetter ? *std::max_element(values.begin(), values.end())
                                         : *std::min_element(values.begin(), values.end());
        };
        // The last column divides the two medians; it is not the median of per-round ratios.
        // Start-up medians of 120 and 100 ms give 1.2000, a slower program, while for frames per
        // second a ratio above 1 means a faster one.
        std::printf("%-30s %12.2f %12.2f %12.4f %12.2f %12.2f %12.4f\n", metric.name, best(a), best(b),
                    best(a) / best(b), Median(a), Median(b), Median(a) / Median(b));
    }

    // Without valgrind the timing table still stands, so this is a note and the exit status stays
    // 0.
    if (settings.instructions && !kValgrind.Found()) {
        std::printf("\ninstructions: not counted, valgrind is not installed\n");
    } else if (settings.instructions) {
        // Two run lengths per program: the difference is the steady frames' share.
        constexpr long kShort = 20, kLong = 120;
        const long long programShort = Instructions(kProgram, kShort);
        const long long programLong = Instructions(kProgram, kLong);
        const long long baseShort = Instructions(kBaseline, kShort);
        const long long baseLong = Instructions(kBaseline, kLong);
        if (programShort < 0 || programLong < 0 || baseShort < 0 || baseLong < 0)
            return 1;
        // Start-up and shutdown costs occur in both run lengths and cancel out. If 20 frames take
        // 500,000,000 instructions and 120 take 520,000,000, a steady frame costs 20,000,000 / 100
        // = 200,000.
        const double programFrame = static_cast<double>(programLong - programShort) / (kLong - kShort);
        const double baseFrame = static_cast<double>(baseLong - baseShort) / (kLong - kShort);
        std::printf("\ninstructions (callgrind)        %14s %14s %10s\n", "program", "baseline", "ratio");
        // Start-up is included here, so this ratio can differ from the per-frame one below.
        std::printf("%-30s %14lld %14lld %10.4f\n", "whole run of 20 frames", programShort, baseShort,
                    static_cast<double>(programShort) / static_cast<double>(baseShort));
        std::printf("%-30s %14.0f %14.0f %10.4f\n", "per steady frame", programFrame, baseFrame,
                    programFrame / baseFrame);
    }
    return 0;
}
