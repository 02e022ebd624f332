#include "CallStack.h"

#include <cstring>

#ifndef __EMSCRIPTEN__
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

int KeepFrame(void* data, std::uintptr_t /*pc*/, const char* filename, int lineno, const char* function) {
    auto* frames = static_cast<std::vector<SourceFrame>*>(data);
    if (filename == nullptr)
        return 0;
    std::string file = SourcePath(filename);
    if (!file.empty())
        frames->push_back({std::move(file), lineno, function ? PlainFunctionName(function) : ""});
    return 0;
}

} // namespace

std::vector<SourceFrame> SourceStack() {
    // One state for the program's life, as libbacktrace asks; it reads this
    // executable's own line tables on first use.
    static backtrace_state* state = backtrace_create_state(nullptr, 0, IgnoreError, nullptr);
    std::vector<SourceFrame> frames;
    if (state != nullptr)
        backtrace_full(state, 0, KeepFrame, IgnoreError, &frames);
    return {frames.rbegin(), frames.rend()};
}

#endif
