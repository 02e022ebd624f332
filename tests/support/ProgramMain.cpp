// Entry point of the test binaries that run the program: a failed test is
// followed by the standard error of the programs it ran.
#include "ProgramRun.h"
#include "RunKind.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ShowStandardErrorOfFailedTestsRuns();
    return RunKind();
}
