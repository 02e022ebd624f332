/*
 * Reads facts out of GLSL text by plain scanning and regular expressions, without parsing it.
 * Uncommented comes first: the other functions search whatever text they are given, so a name or
 * declaration inside a comment would count. Whole-word matching in Occurrences also decides
 * DeclaresUniform's answer.
 */
#include "StageText.h"

#include <cctype>
#include <regex>

std::string Uncommented(const std::string& source) {
    std::string text;
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source.compare(i, 2, "//") == 0) {
            i = source.find('\n', i);
            if (i == std::string::npos)
                break;
            text += '\n';
        } else if (source.compare(i, 2, "/*") == 0) {
            const std::size_t end = source.find("*/", i + 2);
            for (std::size_t j = i; j < (end == std::string::npos ? source.size() : end); ++j)
                text += source[j] == '\n' ? '\n' : ' ';
            if (end == std::string::npos)
                break;
            // Lands on the closing slash, which the loop's ++i then steps past.
            i = end + 1;
        } else {
            text += source[i];
        }
    }
    return text;
}

namespace {

bool WordCharacter(char c) {
    // isalnum is undefined for a negative char, hence the cast.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

} // namespace

int Occurrences(const std::string& text, const std::string& identifier) {
    int count = 0;
    for (std::size_t at = text.find(identifier); at != std::string::npos;
         at = text.find(identifier, at + identifier.size())) {
        const bool startsWord = at == 0 || !WordCharacter(text[at - 1]);
        const std::size_t end = at + identifier.size();
        const bool endsWord = end >= text.size() || !WordCharacter(text[end]);
        count += startsWord && endsWord ? 1 : 0;
    }
    return count;
}

std::vector<std::string> Outputs(const std::string& text) {
    // The required semicolon keeps out a function's `out` parameters, which end in a comma or
    // parenthesis.
    static const std::regex declaration(
        R"((?:^|[;\s)])out\s+(?:(?:highp|mediump|lowp|flat|smooth)\s+)*\w+\s+(\w+)\s*(?:\[[^\]]*\])?\s*;)");
    std::vector<std::string> names;
    for (auto match = std::sregex_iterator(text.begin(), text.end(), declaration);
         match != std::sregex_iterator(); ++match)
        names.push_back((*match)[1]);
    return names;
}

bool DeclaresUniform(const std::string& text, const std::string& name) {
    static const std::regex declaration(
        R"((?:^|[;\s)])uniform\s+(?:(?:highp|mediump|lowp)\s+)?\w+\s+([^;]*);)");
    for (auto match = std::sregex_iterator(text.begin(), text.end(), declaration);
         match != std::sregex_iterator(); ++match) {
        // The capture runs to the semicolon, so "uniform vec4 u_A, u_B;" yields "u_A, u_B", and
        // asking for "u_" finds nothing.
        if (Occurrences((*match)[1], name) > 0)
            return true;
    }
    return false;
}
