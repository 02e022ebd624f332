// A library preloaded into the real, unmodified program by the end-to-end tests.
// It wraps a few exported entry points to observe the program from outside, or to
// make its surroundings fail; each behaviour is switched on by one variable:
//
//   QUILVANE_PROBE_CLOSE_AFTER=N    ask the window to close once N frames were presented
//   QUILVANE_PROBE_FRAMES=PATH      append each frame's back buffer, read before its swap
//   QUILVANE_PROBE_NULL_VERSION=1   glGetString(GL_VERSION) returns no string
//   QUILVANE_PROBE_LOADER_FAIL=1    the loader gets a glGetString that returns null, so glewInit fails
//   QUILVANE_PROBE_POLL_ERROR=1     raise GL_INVALID_ENUM inside every event poll
//   QUILVANE_PROBE_NO_LIBGLX=1      dlopen("libGLX.so.0") fails, so GLFW 3.4 falls back to libGL.so.1
//   QUILVANE_PROBE_LOG=PATH         write events: object lifetimes, glfwTerminate, memory
//   QUILVANE_PROBE_RSS_FRAMES=A,B   with the log: resident memory before frames A, B, ...
//   QUILVANE_PROBE_TIME_FRAMES=A,B  with the log: the monotonic clock once frames A, B, ... were presented
//   QUILVANE_PROBE_FIRST_FRAME=PATH write the wall clock (ns since 1970) once the first frame was
//                                   presented, for a script that compares it with the time of a save
#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <dlfcn.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* Setting(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

template <typename Function> Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

FILE* Log() {
    static FILE* log = [] {
        const char* path = Setting("QUILVANE_PROBE_LOG");
        return path ? std::fopen(path, "w") : nullptr;
    }();
    return log;
}

void Event(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Event(const char* format, ...) {
    FILE* log = Log();
    if (!log)
        return;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(log, format, arguments);
    va_end(arguments);
    std::fputc('\n', log);
    std::fflush(log);
}

long ResidentKiB() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

std::set<long> FrameList(const char* setting) {
    std::set<long> frames;
    if (const char* list = Setting(setting)) {
        for (const char* cursor = list; *cursor;) {
            char* end = nullptr;
            frames.insert(std::strtol(cursor, &end, 10));
            cursor = *end ? end + 1 : end;
        }
    }
    return frames;
}

int Current() {
    return glfwGetCurrentContext() != nullptr;
}

// Lifetime logging through GLEW's entry-point variables, which the program calls through.
PFNGLGENBUFFERSPROC realGenBuffers;
PFNGLDELETEBUFFERSPROC realDeleteBuffers;
PFNGLGENVERTEXARRAYSPROC realGenVertexArrays;
PFNGLDELETEVERTEXARRAYSPROC realDeleteVertexArrays;
PFNGLCREATEPROGRAMPROC realCreateProgram;
PFNGLDELETEPROGRAMPROC realDeleteProgram;

void GLAPIENTRY GenBuffers(GLsizei n, GLuint* names) {
    realGenBuffers(n, names);
    for (GLsizei i = 0; i < n; ++i)
        Event("create buffer %u", names[i]);
}
void GLAPIENTRY DeleteBuffers(GLsizei n, const GLuint* names) {
    std::vector<GLuint> copy(names, names + n);
    realDeleteBuffers(n, names);
    for (GLuint name : copy)
        Event("delete buffer %u current=%d gone=%d", name, Current(), !glIsBuffer(name));
}
void GLAPIENTRY GenVertexArrays(GLsizei n, GLuint* names) {
    realGenVertexArrays(n, names);
    for (GLsizei i = 0; i < n; ++i)
        Event("create vertexarray %u", names[i]);
}
void GLAPIENTRY DeleteVertexArrays(GLsizei n, const GLuint* names) {
    std::vector<GLuint> copy(names, names + n);
    realDeleteVertexArrays(n, names);
    for (GLuint name : copy)
        Event("delete vertexarray %u current=%d gone=%d", name, Current(), !glIsVertexArray(name));
}
GLuint GLAPIENTRY CreateProgram() {
    const GLuint name = realCreateProgram();
    Event("create program %u", name);
    return name;
}
void GLAPIENTRY DeleteProgram(GLuint name) {
    realDeleteProgram(name);
    // A program still in use is only flagged for deletion; GL frees it when it is no longer current.
    GLint flagged = GL_FALSE;
    if (glIsProgram(name))
        glGetProgramiv(name, GL_DELETE_STATUS, &flagged);
    else
        flagged = GL_TRUE;
    Event("delete program %u current=%d gone=%d", name, Current(), flagged == GL_TRUE);
}

template <typename Pointer> void Wrap(Pointer& entry, Pointer& real, Pointer wrapper) {
    real = entry;
    if (real)
        entry = wrapper;
}

using GlProc = void (*)();
const GLubyte* GLAPIENTRY NoString(GLenum) {
    return nullptr;
}

} // namespace

extern "C" {

GLenum GLEWAPIENTRY glewInit() {
    static const auto real = Next<GLenum (*)()>("glewInit");
    const GLenum result = real();
    if (result == GLEW_OK && Log()) {
        Wrap(__glewGenBuffers, realGenBuffers, GenBuffers);
        Wrap(__glewDeleteBuffers, realDeleteBuffers, DeleteBuffers);
        Wrap(__glewGenVertexArrays, realGenVertexArrays, GenVertexArrays);
        Wrap(__glewDeleteVertexArrays, realDeleteVertexArrays, DeleteVertexArrays);
        Wrap(__glewCreateProgram, realCreateProgram, CreateProgram);
        Wrap(__glewDeleteProgram, realDeleteProgram, DeleteProgram);
    }
    return result;
}

// GLEW fetches every entry point, glGetString included, through this call; the
// program itself never does, so this only affects the loader.
GlProc glXGetProcAddressARB(const GLubyte* name) {
    static const auto real = Next<GlProc (*)(const GLubyte*)>("glXGetProcAddressARB");
    if (Setting("QUILVANE_PROBE_LOADER_FAIL") &&
        std::strcmp(reinterpret_cast<const char*>(name), "glGetString") == 0)
        return reinterpret_cast<GlProc>(NoString);
    return real(name);
}

// Only the program calls glGetString by its exported name (see above).
const GLubyte* GLAPIENTRY glGetString(GLenum name) {
    static const auto real = Next<const GLubyte* (*)(GLenum)>("glGetString");
    if (name == GL_VERSION && Setting("QUILVANE_PROBE_NULL_VERSION"))
        return nullptr;
    return real(name);
}

// GLFW 3.4 opens libGLX.so.0 before libGL.so.1 and takes GLX from there, past
// tracers that stand in for libGL.so.1 only (apitrace): hiding it sends GLFW to
// libGL.so.1, as GLFW 3.3 always goes.
void* dlopen(const char* file, int mode) {
    static const auto real = Next<void* (*)(const char*, int)>("dlopen");
    if (file && Setting("QUILVANE_PROBE_NO_LIBGLX") && std::strcmp(file, "libGLX.so.0") == 0)
        return nullptr;
    return real(file, mode);
}

void glfwPollEvents() {
    static const auto real = Next<void (*)()>("glfwPollEvents");
    real();
    if (Setting("QUILVANE_PROBE_POLL_ERROR"))
        glEnable(0xFFFF);
}

namespace {
// Written whole under another name, then renamed: a reader never sees half of it.
void StampFirstFrame() {
    const char* path = Setting("QUILVANE_PROBE_FIRST_FRAME");
    if (!path)
        return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::string partial = std::string(path) + ".partial";
    if (FILE* stamp = std::fopen(partial.c_str(), "w")) {
        std::fprintf(stamp, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fclose(stamp);
        std::rename(partial.c_str(), path);
    }
}
} // namespace

void glfwSwapBuffers(GLFWwindow* window) {
    static const auto real = Next<void (*)(GLFWwindow*)>("glfwSwapBuffers");
    static const char* framesPath = Setting("QUILVANE_PROBE_FRAMES");
    static const char* closeSetting = Setting("QUILVANE_PROBE_CLOSE_AFTER");
    static const long closeAfter = closeSetting ? std::atol(closeSetting) : 0;
    static const std::set<long> rssFrames = FrameList("QUILVANE_PROBE_RSS_FRAMES");
    static const std::set<long> timeFrames = FrameList("QUILVANE_PROBE_TIME_FRAMES");
    static FILE* frames = framesPath ? std::fopen(framesPath, "wb") : nullptr;
    static long presented = 0;

    if (rssFrames.count(presented))
        Event("rss frame=%ld kib=%ld", presented, ResidentKiB());
    if (frames) {
        int size[2] = {0, 0};
        glfwGetFramebufferSize(window, &size[0], &size[1]);
        std::vector<unsigned char> pixels(static_cast<size_t>(size[0]) * size[1] * 4);
        glReadPixels(0, 0, size[0], size[1], GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        std::fwrite(size, sizeof size, 1, frames);
        std::fwrite(pixels.data(), 1, pixels.size(), frames);
        std::fflush(frames);
    }
    real(window);
    ++presented;
    if (presented == 1)
        StampFirstFrame();
    if (timeFrames.count(presented)) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        Event("time frame=%ld ns=%lld", presented,
              static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    }
    if (closeAfter > 0 && presented == closeAfter)
        glfwSetWindowShouldClose(window, GLFW_TRUE);
}

void glfwTerminate() {
    static const auto real = Next<void (*)()>("glfwTerminate");
    Event("glfwTerminate current=%d", Current());
    real();
}

} // extern "C"
