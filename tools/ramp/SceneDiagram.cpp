/*
 * Turns the constants of Scene.h into text and puts them into a template in place of its
 * placeholders. FillSceneValues makes one pass over its own copy of the text for each placeholder,
 * with values worked out afresh from the scene's arrays and colours. A placeholder the template
 * lacks is passed over, and an unknown one stays as it is.
 */
#include "SceneDiagram.h"

#include "Scene.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace {

// The shortest decimal that reads back as `value`, with one decimal at least ("1.0").
std::string Decimal(float value) {
    char text[32] = {};
    // Nine significant digits bring back any finite float, so the last try is exact. For 0.25, one
    // digit gives "0.2", which reads back differently, and two give "0.25".
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value)
            break;
    }
    std::string decimal = text;
    // "1" becomes "1.0"; exponent forms such as "1e-05" stay as they are.
    if (decimal.find_first_of(".e") == std::string::npos)
        decimal += ".0";
    return decimal;
}

std::string Triangles() {
    static const char* const kWords[] = {"no",   "one", "two",   "three", "four",
                                         "five", "six", "seven", "eight"};
    const std::size_t count = std::size(Scene::kIndices) / 3;
    std::string text = count < std::size(kWords) ? kWords[count] : std::to_string(count);
    text += count == 1 ? " triangle" : " triangles";
    for (std::size_t triangle = 0; triangle < count; ++triangle) {
        text += triangle == 0 ? ", " : triangle + 1 == count ? " and " : ", ";
        for (std::size_t corner = 0; corner < 3; ++corner)
            text += (corner ? "-" : "") + std::to_string(Scene::kIndices[triangle * 3 + corner]);
    }
    return text;
}

// The vertex count is the highest index plus one, so the last vertex must be named by an index.
// With indices up to 3 and eight floats, 32 bytes over 4 vertices give 8.
std::size_t Stride() {
    const std::size_t vertices =
        *std::max_element(std::begin(Scene::kIndices), std::end(Scene::kIndices)) + std::size_t{1};
    return sizeof Scene::kPositions / vertices;
}

void Replace(std::string& text, const std::string& placeholder, const std::string& value) {
    // Stepping past the inserted value keeps it from being searched again.
    for (std::size_t at = 0; (at = text.find(placeholder, at)) != std::string::npos; at += value.size())
        text.replace(at, placeholder.size(), value);
}

} // namespace

std::string FillSceneValues(std::string text) {
    Replace(text, "@GREEN@", Decimal(Scene::kGreen));
    Replace(text, "@BLUE@", Decimal(Scene::kBlue));
    Replace(text, "@ALPHA@", Decimal(Scene::kAlpha));
    Replace(text, "@STEP@", Decimal(Scene::kRedStep));
    Replace(text, "@STRIDE@", std::to_string(Stride()));
    Replace(text, "@INDICES@", std::to_string(std::size(Scene::kIndices)));
    Replace(text, "@TRIANGLES@", Triangles());
    return text;
}
