#pragma once

#include <iostream>
#include <sstream>
#include <string>

// Collects what the code under test writes to `stream` (std::cout by default),
// for as long as it lives.
class StreamCapture {
public:
    explicit StreamCapture(std::ostream& stream = std::cout)
        : m_Stream(stream), m_Previous(stream.rdbuf(m_Buffer.rdbuf())) {}
    ~StreamCapture() { m_Stream.rdbuf(m_Previous); }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;
    std::string Text() const { return m_Buffer.str(); }

private:
    std::ostream& m_Stream;
    std::ostringstream m_Buffer;
    std::streambuf* m_Previous;
};
