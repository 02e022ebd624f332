#pragma once

// Files and text for the tests, on every platform.
#include <string>
#include <vector>

// The lines of `text`, without their line feeds.
std::vector<std::string> SplitLines(const std::string& text);

inline bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// `text` with every backslash a slash: paths compared whatever separator the build used.
std::string WithForwardSlashes(std::string text);

// `text` as Notepad writes it when told "Unicode": a byte-order mark, then two
// bytes a character, low byte first (for ASCII `text`).
std::string Utf16LittleEndian(const std::string& text);

// A fresh, empty folder under the system's temporary folder, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_Path; }
    // Writes `content` to Path()/relative, creating the folders on the way.
    std::string Write(const std::string& relative, const std::string& content) const;

private:
    std::string m_Path;
};

std::string ReadFile(const std::string& path);
