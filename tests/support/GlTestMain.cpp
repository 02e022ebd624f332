// Entry point of the test binaries that need GL: one hidden window and its
// OpenGL 3.3 core context, current for every test of the binary.
#include "HiddenContext.h"
#include "RunKind.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class SharedContext : public ::testing::Environment {
public:
    void SetUp() override {
        m_Context = std::make_unique<HiddenContext>();
        ASSERT_EQ(m_Context->Failure(), "");
    }
    void TearDown() override { m_Context.reset(); }

private:
    std::unique_ptr<HiddenContext> m_Context;
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new SharedContext);
    return RunKind();
}
