// Entry point of the test binaries that need no GL context of their own.
#include "RunKind.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RunKind();
}
