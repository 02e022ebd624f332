// One frame's GL work through the wrappers against the same raw calls, and the
// cached uniform set against a bare glUniform4f, on one hidden-window context.
// Also counts heap allocations in the steady frame loop: there must be none.
#include "GlCallCheck.h"
#include "IndexBuffer.h"
#include "Shader.h"
#include "VertexArray.h"
#include "VertexBuffer.h"
#include "VertexLayout.h"

#include <GLFW/glfw3.h>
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

const float kPositions[8] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f};
const unsigned int kIndices[6] = {0, 1, 2, 2, 3, 0};

// The program's scene, built as the program builds it, drawn into a 640x480
// offscreen target (the window is hidden, so its own framebuffer is not drawn).
struct Scene {
    Scene() {
        va = std::make_unique<VertexArray>();
        vb = std::make_unique<VertexBuffer>(kPositions, sizeof kPositions);
        layout.AppendFloat(2);
        va->AttachBuffer(*vb, layout);
        ib = std::make_unique<IndexBuffer>(kIndices, 6);
        shader = std::make_unique<Shader>(QUILVANE_SOURCE_DIR "/res/shaders/Basic.shader");
        shader->Bind();
        shader->SetUniformVec4("u_Color", 0.8f, 0.3f, 0.8f, 1.0f);

        // The names the raw twins use, read back from GL.
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        location = glGetUniformLocation(static_cast<GLuint>(program), "u_Color");
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &indexBuffer);
        va->Unbind();
        vb->Unbind();
        ib->Unbind();
        shader->Unbind();

        glGenFramebuffers(1, &framebuffer);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 640, 480);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glViewport(0, 0, 640, 480);

        // llvmpipe compiles the draw's shaders at the first draw (tens of ms and thousands of
        // allocations when its disk cache is cold): do that here, so the loops time steady frames.
        shader->Bind();
        va->Bind();
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
        glFinish();
        va->Unbind();
        shader->Unbind();
    }
    ~Scene() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &colour);
    }

    // Declared in the program's order of construction, so they go in reverse.
    std::unique_ptr<VertexArray> va;
    std::unique_ptr<VertexBuffer> vb;
    VertexLayout layout;
    std::unique_ptr<IndexBuffer> ib;
    std::unique_ptr<Shader> shader;
    GLint program = 0, location = -1, vertexArray = 0, indexBuffer = 0;
    GLuint framebuffer = 0, colour = 0;
};

std::unique_ptr<Scene> g_Scene;

void Advance(float& red, float& step) {
    if (red > 1.0f)
        step = -0.05f;
    else if (red < 0.0f)
        step = 0.05f;
    red += step;
}

// glFinish stands in for the swap: the frame's drawing is done when it returns.
void BM_FrameThroughWrappers(benchmark::State& state) {
    Scene& scene = *g_Scene;
    float red = 0.0f, step = 0.05f;
    const long before = HeapAllocations();
    for (auto _ : state) {
        GL_CHECKED(glClear(GL_COLOR_BUFFER_BIT));
        scene.shader->Bind();
        scene.shader->SetUniformVec4("u_Color", red, 0.3f, 0.8f, 1.0f);
        scene.va->Bind();
        scene.ib->Bind();
        GL_CHECKED(glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr));
        Advance(red, step);
        glFinish();
    }
    state.counters["allocations_per_frame"] = benchmark::Counter(
        static_cast<double>(HeapAllocations() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FrameThroughWrappers);

void BM_FrameRawGl(benchmark::State& state) {
    Scene& scene = *g_Scene;
    float red = 0.0f, step = 0.05f;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(static_cast<GLuint>(scene.program));
        glUniform4f(scene.location, red, 0.3f, 0.8f, 1.0f);
        glBindVertexArray(static_cast<GLuint>(scene.vertexArray));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(scene.indexBuffer));
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
        Advance(red, step);
        glFinish();
    }
}
BENCHMARK(BM_FrameRawGl);

void BM_SetUniformVec4Cached(benchmark::State& state) {
    Scene& scene = *g_Scene;
    scene.shader->Bind();
    float red = 0.0f;
    const long before = HeapAllocations();
    for (auto _ : state) {
        scene.shader->SetUniformVec4("u_Color", red, 0.3f, 0.8f, 1.0f);
        red = red > 1.0f ? 0.0f : red + 0.05f;
    }
    state.counters["allocations_per_call"] = benchmark::Counter(
        static_cast<double>(HeapAllocations() - before) / static_cast<double>(state.iterations()));
    scene.shader->Unbind();
}
BENCHMARK(BM_SetUniformVec4Cached);

void BM_RawUniform4f(benchmark::State& state) {
    Scene& scene = *g_Scene;
    glUseProgram(static_cast<GLuint>(scene.program));
    float red = 0.0f;
    for (auto _ : state) {
        glUniform4f(scene.location, red, 0.3f, 0.8f, 1.0f);
        red = red > 1.0f ? 0.0f : red + 0.05f;
    }
    glUseProgram(0);
}
BENCHMARK(BM_RawUniform4f);

// Prints the console report, then each wrapped benchmark as a ratio against its raw
// twin from the same run (best and median over repetitions), and the allocation counts.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Plain columns: a reporter made here does not read --benchmark_color.
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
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
    if (!glfwInit()) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(64, 64, "quilvane benchmark", nullptr, nullptr);
    if (!window) {
        std::fprintf(stderr, "no OpenGL 3.3 core context\n");
        return 1;
    }
    glfwMakeContextCurrent(window);
    if (glewInit() != GLEW_OK)
        return 1;

    g_Scene = std::make_unique<Scene>();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_Scene.reset();
    glfwDestroyWindow(window);
    glfwTerminate();
    benchmark::Shutdown();
    // Not a speed check: allocating in the steady loop is a fault whatever the timings.
    return reporter.Allocations() == 0 ? 0 : 3;
}
