/*
 * Splits and converts text, reads files whole, and gives tests a temporary folder that lasts as
 * long as its TempDir object.
 */
#include "Files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // A closing line feed adds no empty line: "a\nb\n" gives "a" and "b", and empty text gives
    // none. Carriage returns stay.
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

std::string WithForwardSlashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string Utf16LittleEndian(const std::string& text) {
    std::string bytes = "\xFF\xFE";
    // Each character becomes itself and a zero byte, so "A" gives FF FE 41 00.
    for (const char c : text)
        bytes += std::string{c, '\0'};
    return bytes;
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TempDir::TempDir() {
    // create_directory fails on a name that exists, so a clash just draws again.
    std::random_device seed;
    std::mt19937_64 draw(seed());
    for (int tries = 0; tries < 100; ++tries) {
        const fs::path path = fs::temp_directory_path() / ("quilvane-test-" + std::to_string(draw()));
        std::error_code error;
        // Other failures also return false here and use up a try, so an unwritable parent ends in
        // the throw below.
        if (fs::create_directory(path, error)) {
            m_Path = path.string();
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
    // Taking the error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(m_Path, ignored);
}

std::string TempDir::Write(const std::string& relative, const std::string& content) const {
    const fs::path path = fs::path(m_Path) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
}
