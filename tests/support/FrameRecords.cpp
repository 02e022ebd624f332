/*
 * Runs the frame program in a temporary folder and brings its output files back as strings and
 * parsed JSON. The other functions check such output: one compares JSON by value, the other
 * decodes an embedded PNG down to its middle pixel.
 */
#include "FrameRecords.h"

#include "Files.h"
#include "ProbedProgram.h"

#include <nlohmann/json.hpp>
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include <cstring>

using nlohmann::json;

RecordedRun RecordFrames(const std::string& frameProgram, const std::string& shaderPath,
                         const std::string& shader, const std::vector<std::string>& arguments) {
    // The folder goes when this function returns, so every output is read into `recorded` before
    // then.
    const TempDir folder;
    folder.Write(shaderPath, shader);
    RunOptions options = ProgramOptions(frameProgram);
    options.arguments = arguments;
    options.workingDirectory = folder.Path();
    options.environment["QUILVANE_FRAME_DIR"] = folder.Path() + "/out";
    RecordedRun recorded;
    recorded.run = RunProgram(options);
    recorded.json = ReadFile(folder.Path() + "/out/record.json");
    recorded.rows = ReadFile(folder.Path() + "/out/rows.txt");
    recorded.report = ReadFile(folder.Path() + "/out/index.html");
    // With exceptions off, bad JSON gives a discarded value; a missing file reads as empty text
    // and ends the same way.
    recorded.record = json::parse(recorded.json, nullptr, false);
    recorded.readable = !recorded.record.is_discarded() && recorded.record.is_object();
    return recorded;
}

bool SameJson(const std::string& a, const std::string& b) {
    const json first = json::parse(a, nullptr, false), second = json::parse(b, nullptr, false);
    // Checking the first is enough: a discarded second never equals a valid first.
    return !first.is_discarded() && first == second;
}

std::vector<int> PictureCentre(const std::string& dataUrl) {
    static const std::string prefix = "data:image/png;base64,";
    if (dataUrl.rfind(prefix, 0) != 0)
        return {};
    std::string bytes;
    int bits = 0;
    unsigned int group = 0;
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = prefix.size(); i < dataUrl.size(); ++i) {
        const char* at = std::strchr(digits, dataUrl[i]);
        if (dataUrl[i] == '=' || at == nullptr)
            break;
        // Only the bits not yet taken are kept.
        group = ((group << 6) | static_cast<unsigned int>(at - digits)) & 0xFFFFu;
        bits += 6;
        // Four digits make three bytes: 6 bits wait, then 12 give a byte and leave 4, then 10
        // leave 2, then 8 leave none.
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((group >> bits) & 0xFF);
        }
    }
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels =
        stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                              static_cast<int>(bytes.size()), &width, &height, &channels, 3);
    if (pixels == nullptr)
        return {};
    // Three channels were asked for, so a pixel takes 3 bytes whatever the PNG holds. At 640 by
    // 480 the offset is (240 * 640 + 320) * 3 = 461760.
    const unsigned char* centre =
        pixels +
        (static_cast<size_t>(height / 2) * static_cast<size_t>(width) + static_cast<size_t>(width / 2)) * 3;
    std::vector<int> rgb = {centre[0], centre[1], centre[2]};
    stbi_image_free(pixels);
    return rgb;
}
