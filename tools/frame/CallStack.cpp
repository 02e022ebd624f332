#include "CallStack.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#ifdef __EMSCRIPTEN__
#include <cstdlib>
#include <sstream>
#else
#include <backtrace.h>
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#endif

std::string SourcePath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return "";
    const std::size_t folder = slash >= 3 ? slash - 3 : std::string::npos;
    if (folder == std::string::npos || path.compare(folder, 3, "src") != 0 ||
        (folder > 0 && path[folder - 1] != '/'))
        return "";
    return path.substr(folder);
}

namespace {

// Innermost first in, outermost first out, ending at main: C++ lets nothing
// call main, so a frame past it is the start-up's (in the page, emscripten's
// wrappers, which have no lines of their own and borrow the nearest ones).
std::vector<SourceFrame> FromMain(std::vector<SourceFrame> innermostFirst) {
    const auto main = std::find_if(innermostFirst.begin(), innermostFirst.end(),
                                   [](const SourceFrame& frame) { return frame.function == "main"; });
    if (main != innermostFirst.end())
        innermostFirst.erase(main + 1, innermostFirst.end());
    return {innermostFirst.rbegin(), innermostFirst.rend()};
}

} // namespace

std::string PlainFunctionName(const std::string& name) {
    std::string plain = name;
#ifndef __EMSCRIPTEN__
    if (plain.rfind("_Z", 0) == 0) {
        int status = 0;
        std::unique_ptr<char, void (*)(void*)> demangled(
            abi::__cxa_demangle(plain.c_str(), nullptr, nullptr, &status), std::free);
        if (status == 0 && demangled)
            plain = demangled.get();
    }
#endif
    const std::size_t parenthesis = plain.find('(');
    if (parenthesis != std::string::npos)
        plain.erase(parenthesis);
    return plain;
}

#ifndef __EMSCRIPTEN__

namespace {

void IgnoreError(void* /*data*/, const char* /*message*/, int /*errnum*/) {}

int IgnoreLine(void* /*data*/, std::uintptr_t /*pc*/, const char* /*filename*/, int /*lineno*/,
               const char* /*function*/) {
    return 0;
}

int KeepFrame(void* data, std::uintptr_t /*pc*/, const char* filename, int lineno, const char* function) {
    auto* frames = static_cast<std::vector<SourceFrame>*>(data);
    if (filename == nullptr)
        return 0;
    std::string file = SourcePath(filename);
    if (!file.empty())
        frames->push_back({std::move(file), lineno, function ? PlainFunctionName(function) : ""});
    return 0;
}

// One state for the program's life, as libbacktrace asks. Its first lookup
// reads the line tables of every module loaded by then: made before main, it
// reads the program's and the libraries it links, not the GL driver (Mesa's,
// with LLVM's symbols) that the context loads later, whose frames have no
// line of the tree's anyway: a tenth of a short recorded run.
backtrace_state* State() {
    static backtrace_state* const state = [] {
        backtrace_state* created = backtrace_create_state(nullptr, 0, IgnoreError, nullptr);
        if (created != nullptr)
            backtrace_pcinfo(created, reinterpret_cast<std::uintptr_t>(&IgnoreError), IgnoreLine, IgnoreError,
                             nullptr);
        return created;
    }();
    return state;
}

[[maybe_unused]] backtrace_state* const readBeforeMain = State();

} // namespace

std::vector<SourceFrame> SourceStack() {
    std::vector<SourceFrame> frames;
    if (State() != nullptr)
        backtrace_full(State(), 0, KeepFrame, IgnoreError, &frames);
    return FromMain(std::move(frames));
}

#else

// The page's stack: the browser's own, each wasm frame resolved to its source
// line through the build's source map (web/stack.js), as "file:line:function"
// lines, innermost first.
extern "C" int quilvane_source_stack(char* buffer, int size);

std::vector<SourceFrame> SourceStack() {
    std::string text(16384, '\0');
    text.resize(static_cast<std::size_t>(quilvane_source_stack(text.data(), static_cast<int>(text.size()))));
    std::vector<SourceFrame> frames;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        std::string file = SourcePath("/" + line.substr(0, first));
        if (!file.empty())
            frames.push_back({std::move(file), std::atoi(line.c_str() + first + 1),
                              PlainFunctionName(line.substr(second + 1))});
    }
    return FromMain(std::move(frames));
}

#endif
