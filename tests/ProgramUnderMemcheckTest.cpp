// The real program under valgrind's memcheck, with and without its shader file,
// judged against the same scene in raw GL run the same way: the driver's own
// errors and leaks change with every Mesa release, and the baseline has them too.
#include "support/ProbedProgram.h"
#include "support/ProgramOutput.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

namespace {

// The text between the first <tag> and its </tag> at or after `from`, and where it ends.
std::string Element(const std::string& xml, const std::string& tag, size_t from, size_t* end = nullptr) {
    const size_t open = xml.find("<" + tag + ">", from);
    if (open == std::string::npos)
        return "";
    const size_t begin = open + tag.size() + 2;
    const size_t close = xml.find("</" + tag + ">", begin);
    if (close == std::string::npos)
        return "";
    if (end)
        *end = close + tag.size() + 3;
    return xml.substr(begin, close - begin);
}

struct Findings {
    int errors = 0;               // memory errors, leaks left out
    long definitelyLost = 0;      // bytes
    std::vector<std::string> own; // reports that start in the project's code
};

// Where a report starts once valgrind's allocator and the C++ library's plumbing
// are left out: its first frame in anything else.
std::string Origin(const std::string& stack) {
    for (size_t at = 0;;) {
        size_t end = 0;
        const std::string frame = Element(stack, "frame", at, &end);
        if (frame.empty())
            return "";
        at = end;
        const std::string obj = Element(frame, "obj", 0), dir = Element(frame, "dir", 0);
        if (obj.find("vgpreload") != std::string::npos || obj.find("libstdc++") != std::string::npos ||
            dir.rfind("/usr/include", 0) == 0)
            continue;
        return dir + "/" + Element(frame, "file", 0) + " " + Element(frame, "fn", 0);
    }
}

Findings ReadFindings(const std::string& xml) {
    Findings findings;
    const std::string ownCode = std::string(QUILVANE_SOURCE_DIR) + "/src/";
    for (size_t at = 0;;) {
        size_t end = 0;
        const std::string error = Element(xml, "error", at, &end);
        if (error.empty())
            break;
        at = end;
        const std::string kind = Element(error, "kind", 0);
        if (kind == "Leak_DefinitelyLost")
            findings.definitelyLost += std::atol(Element(error, "leakedbytes", 0).c_str());
        else if (kind.rfind("Leak_", 0) != 0)
            ++findings.errors;
        if (kind.rfind("Leak_", 0) == 0 && kind != "Leak_DefinitelyLost")
            continue;
        const std::string origin = Origin(Element(error, "stack", 0));
        if (origin.rfind(ownCode, 0) == 0)
            findings.own.push_back(kind + " from " + origin);
    }
    return findings;
}

struct MemcheckRun {
    RunResult run;
    Findings findings;
};

MemcheckRun UnderMemcheck(const std::string& executable, const std::string& folder, const std::string& xml) {
    RunOptions program = ProbedProgram(5, executable);
    program.workingDirectory = folder;
    program.environment["LP_NUM_THREADS"] = "0";
    program.timeout = std::chrono::seconds(600);
    const std::string suppressions =
        std::string("--suppressions=") + QUILVANE_SOURCE_DIR + "/tests/memcheck.supp";
    // --keep-debuginfo: Mesa unloads its driver at exit; without it the leak
    // report could not name the driver's frames.
    MemcheckRun result;
    result.run = RunProgram(UnderTool(program, kValgrind.path,
                                      {"--keep-debuginfo=yes", "--leak-check=full", "--num-callers=40",
                                       "--xml=yes", "--xml-file=" + xml, suppressions}));
    result.findings = ReadFindings(ReadFile(xml));
    return result;
}

struct MemcheckCase {
    const char* name;
    bool shaderPresent;
};

std::ostream& operator<<(std::ostream& out, const MemcheckCase& testCase) {
    return out << testCase.name;
}

class ProgramUnderMemcheck : public ::testing::TestWithParam<MemcheckCase> {};

TEST_P(ProgramUnderMemcheck, MakesNoMoreErrorsOrLeaksThanRawGlAndNoneInItsOwnCode) {
    REQUIRE_TOOL(kValgrind);
    const TempDir work;
    const std::string folder = GetParam().shaderPresent ? kProgramDirectory : work.Path();
    auto baseline =
        std::async(std::launch::async, UnderMemcheck, kBaseline, folder, work.Path() + "/baseline.xml");
    const MemcheckRun program = UnderMemcheck(kProgram, folder, work.Path() + "/program.xml");
    const MemcheckRun raw = baseline.get();

    for (const MemcheckRun* run : {&program, &raw}) {
        ASSERT_FALSE(run->run.timedOut);
        EXPECT_EQ(run->run.exitStatus, 0) << run->run;
    }
    EXPECT_EQ(program.run.out.find(kFailedVertex) != std::string::npos, !GetParam().shaderPresent)
        << program.run.out;
    std::cout << "memory errors: program " << program.findings.errors << ", raw GL " << raw.findings.errors
              << "; definitely lost: program " << program.findings.definitelyLost << " bytes, raw GL "
              << raw.findings.definitelyLost << " bytes\n";
    EXPECT_LE(program.findings.errors, raw.findings.errors);
    EXPECT_LE(program.findings.definitelyLost, raw.findings.definitelyLost);
    EXPECT_EQ(program.findings.own, std::vector<std::string>{}) << "reports that start in src/";
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramUnderMemcheck,
                         ::testing::Values(MemcheckCase{"GoodShader", true},
                                           MemcheckCase{"MissingShader", false}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
