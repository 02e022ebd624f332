// One frame's GL work through the wrappers against the same raw calls, and the
// cached uniform set against a bare glUniform4f, on one hidden-window context.
// Also counts heap allocations in the steady frame loop: there must be none.
#include "GlCallCheck.h"
#include "IndexBuffer.h"
#include "Shader.h"
#include "VertexArray.h"
#include "VertexBuffer.h"
#include "VertexLayout.h"
#include "Scene.h"
#include "support/GlQueries.h"
#include "support/HiddenContext.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CountingAllocator.h"
#include "Median.h"

namespace {

// The program's scene, built as the program builds it, drawn into a 640x480
// offscreen target (the window is hidden, so its own framebuffer is not drawn).
// The target is made last, so it goes first.
struct SceneObjects {
    SceneObjects() {
        va = std::make_unique<VertexArray>();
        vb = std::make_unique<VertexBuffer>(Scene::kPositions, sizeof Scene::kPositions);
        layout.AppendFloat(2);
        va->AttachBuffer(*vb, layout);
        ib = std::make_unique<IndexBuffer>(Scene::kIndices, 6);
        shader = std::make_unique<Shader>(QUILVANE_SOURCE_DIR "/" + std::string(Scene::kShaderPath));
        shader->Bind();
        shader->SetUniformVec4("u_Color", Scene::kSetUpRed, Scene::kGreen, Scene::kBlue, Scene::kAlpha);

        // The names the raw twins use, read back from GL.
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        location = glGetUniformLocation(static_cast<GLuint>(program), "u_Color");
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &indexBuffer);
        va->Unbind();
        vb->Unbind();
        ib->Unbind();
        shader->Unbind();

        target = std::make_unique<OffscreenTarget>(640, 480);

        // llvmpipe compiles the draw's shaders at the first draw (tens of ms and thousands of
        // allocations when its disk cache is cold): do that here, so the loops time steady frames.
        shader->Bind();
        va->Bind();
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
        glFinish();
        va->Unbind();
        shader->Unbind();
    }
    // Declared in the program's order of construction, so they go in reverse.
    std::unique_ptr<VertexArray> va;
    std::unique_ptr<VertexBuffer> vb;
    VertexLayout layout;
    std::unique_ptr<IndexBuffer> ib;
    std::unique_ptr<Shader> shader;
    GLint program = 0, location = -1, vertexArray = 0, indexBuffer = 0;
    std::unique_ptr<OffscreenTarget> target;
};

std::unique_ptr<SceneObjects> g_Scene;

// glFinish stands in for the swap: the frame's drawing is done when it returns.
void BM_FrameThroughWrappers(benchmark::State& state) {
    SceneObjects& scene = *g_Scene;
    float red = 0.0f, step = Scene::kRedStep;
    const long before = HeapAllocations();
    for (auto _ : state) {
        GL_CHECKED(glClear(GL_COLOR_BUFFER_BIT));
        scene.shader->Bind();
        scene.shader->SetUniformVec4("u_Color", red, Scene::kGreen, Scene::kBlue, Scene::kAlpha);
        scene.va->Bind();
        scene.ib->Bind();
        GL_CHECKED(glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr));
        Scene::AdvanceRed(red, step);
        glFinish();
    }
    state.counters["allocations_per_frame"] = benchmark::Counter(
        static_cast<double>(HeapAllocations() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FrameThroughWrappers);

void BM_FrameRawGl(benchmark::State& state) {
    SceneObjects& scene = *g_Scene;
    float red = 0.0f, step = Scene::kRedStep;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(static_cast<GLuint>(scene.program));
        glUniform4f(scene.location, red, Scene::kGreen, Scene::kBlue, Scene::kAlpha);
        glBindVertexArray(static_cast<GLuint>(scene.vertexArray));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(scene.indexBuffer));
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
        Scene::AdvanceRed(red, step);
        glFinish();
    }
}
BENCHMARK(BM_FrameRawGl);

void BM_SetUniformVec4Cached(benchmark::State& state) {
    SceneObjects& scene = *g_Scene;
    scene.shader->Bind();
    float red = 0.0f;
    const long before = HeapAllocations();
    for (auto _ : state) {
        scene.shader->SetUniformVec4("u_Color", red, Scene::kGreen, Scene::kBlue, Scene::kAlpha);
        red = red > 1.0f ? 0.0f : red + Scene::kRedStep;
    }
    state.counters["allocations_per_call"] = benchmark::Counter(
        static_cast<double>(HeapAllocations() - before) / static_cast<double>(state.iterations()));
    scene.shader->Unbind();
}
BENCHMARK(BM_SetUniformVec4Cached);

void BM_RawUniform4f(benchmark::State& state) {
    SceneObjects& scene = *g_Scene;
    glUseProgram(static_cast<GLuint>(scene.program));
    float red = 0.0f;
    for (auto _ : state) {
        glUniform4f(scene.location, red, Scene::kGreen, Scene::kBlue, Scene::kAlpha);
        red = red > 1.0f ? 0.0f : red + Scene::kRedStep;
    }
    glUseProgram(0);
}
BENCHMARK(BM_RawUniform4f);

// Google Benchmark 1.8 replaced Run::error_occurred with Run::skipped; build against either.
template <typename R> auto Failed(const R& run, int) -> decltype(static_cast<bool>(run.error_occurred)) {
    return run.error_occurred;
}
template <typename R> bool Failed(const R& run, long) {
    return run.skipped != 0;
}

// Prints the console report, then each wrapped benchmark as a ratio against its raw
// twin from the same run (best and median over repetitions), and the allocation counts.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Plain columns: a reporter made here does not read --benchmark_color.
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || Failed(run, 0))
                continue;
            const std::string name = run.benchmark_name();
            m_Times[name.substr(0, name.find('/'))].push_back(run.GetAdjustedRealTime());
            for (const auto& [counter, value] : run.counters)
                m_Allocations = std::max(m_Allocations, static_cast<double>(value));
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-46s %10s %10s\n", "ratio (wall time)", "best", "median");
        Ratio("BM_FrameThroughWrappers", "BM_FrameRawGl");
        Ratio("BM_SetUniformVec4Cached", "BM_RawUniform4f");
        std::printf("most heap allocations per steady frame or set: %g\n", m_Allocations);
    }
    double Allocations() const { return m_Allocations; }

private:
    void Ratio(const std::string& wrapped, const std::string& raw) {
        const auto a = m_Times.find(wrapped), b = m_Times.find(raw);
        if (a == m_Times.end() || b == m_Times.end())
            return;
        const double best = *std::min_element(a->second.begin(), a->second.end()) /
                            *std::min_element(b->second.begin(), b->second.end());
        std::printf("%-46s %10.4f %10.4f\n", (wrapped + " / " + raw).c_str(), best,
                    Median(a->second) / Median(b->second));
    }
    std::map<std::string, std::vector<double>> m_Times;
    double m_Allocations = 0;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const HiddenContext context;
    if (!context.Failure().empty()) {
        std::fprintf(stderr, "%s\n", context.Failure().c_str());
        return 1;
    }
    g_Scene = std::make_unique<SceneObjects>();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_Scene.reset();
    benchmark::Shutdown();
    // Not a speed check: allocating in the steady loop is a fault whatever the timings.
    return reporter.Allocations() == 0 ? 0 : 3;
}
