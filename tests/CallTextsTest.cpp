// The call texts the tests expect are the ones the sources wrap: a renamed
// variable or a reworded call inside GL_CHECKED changes the program's output.
#include "support/ProgramOutput.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The argument text of every GL_CHECKED(...) in `source`, as the preprocessor
// stringises it (the sources keep each on one line, so no whitespace folding).
std::set<std::string> WrappedCalls(const std::string& source) {
    std::set<std::string> calls;
    const std::string macro = "GL_CHECKED(";
    for (size_t at = source.find(macro); at != std::string::npos; at = source.find(macro, at + 1)) {
        const size_t begin = at + macro.size();
        int depth = 1;
        size_t end = begin;
        for (; end < source.size() && depth > 0; ++end) {
            if (source[end] == '(')
                ++depth;
            else if (source[end] == ')')
                --depth;
        }
        calls.insert(source.substr(begin, end - 1 - begin));
    }
    return calls;
}

TEST(CallTexts, AreExactlyTheCallsTheProgramsSourcesWrap) {
    std::set<std::string> wrapped;
    for (const auto& entry : std::filesystem::directory_iterator(QUILVANE_SOURCE_DIR "/src")) {
        if (entry.path().extension() == ".cpp") {
            const std::set<std::string> calls = WrappedCalls(ReadFile(entry.path().string()));
            wrapped.insert(calls.begin(), calls.end());
        }
    }
    std::string onlyInSources, onlyExpected;
    for (const std::string& call : wrapped) {
        if (!kCallTexts.count(call))
            onlyInSources += "\n  " + call;
    }
    for (const std::string& call : kCallTexts) {
        if (!wrapped.count(call))
            onlyExpected += "\n  " + call;
    }
    EXPECT_TRUE(onlyInSources.empty() && onlyExpected.empty())
        << "the call texts in GL_CHECKED(...) in src/*.cpp differ from kCallTexts in "
           "tests/support/ProgramOutput.cpp (error reports carry them, so the tests expect them exactly)."
        << "\nWrapped in src/ but not in kCallTexts:" << (onlyInSources.empty() ? " none" : onlyInSources)
        << "\nIn kCallTexts but wrapped nowhere in src/:" << (onlyExpected.empty() ? " none" : onlyExpected);
}

} // namespace
