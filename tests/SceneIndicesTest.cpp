// The scene's index count lives in two files: src/Scene.h holds the indices
// and names the count src/Main.cpp draws, which Main.cpp writes twice (its
// IndexBuffer and its glDrawElements). Indices added in one place only draw
// nothing more, and say nothing: this says where.
#include "Scene.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <iterator>
#include <regex>
#include <string>

namespace {

// The number the first match of `pattern` in `text` captures, or -1.
long CountIn(const std::string& text, const char* pattern) {
    std::smatch found;
    return std::regex_search(text, found, std::regex(pattern)) ? std::stol(found[1]) : -1;
}

TEST(SceneIndices, AreTheCountMainDrawsAndTheOneSceneNames) {
    const std::string main = ReadFile(QUILVANE_SOURCE_DIR "/src/Main.cpp");
    const std::string scene = ReadFile(QUILVANE_SOURCE_DIR "/src/Scene.h");
    const long held = static_cast<long>(std::size(Scene::kIndices));
    EXPECT_EQ(CountIn(main, R"(IndexBuffer ib\(Scene::kIndices, (\d+)\))"), held)
        << "src/Main.cpp's IndexBuffer takes another count than Scene::kIndices holds";
    EXPECT_EQ(CountIn(main, R"(glDrawElements\(GL_TRIANGLES, (\d+),)"), held)
        << "src/Main.cpp's glDrawElements draws another count than Scene::kIndices holds";
    EXPECT_EQ(CountIn(scene, R"(src/Main\.cpp draws (\d+) indices)"), held)
        << "src/Scene.h names another count than its kIndices holds";
}

} // namespace
