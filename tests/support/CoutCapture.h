#pragma once

#include <iostream>
#include <sstream>
#include <string>

// Collects what the code under test writes to std::cout, for as long as it lives.
class CoutCapture {
public:
    CoutCapture() : m_Previous(std::cout.rdbuf(m_Buffer.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(m_Previous); }
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;
    std::string Text() const { return m_Buffer.str(); }

private:
    std::ostringstream m_Buffer;
    std::streambuf* m_Previous;
};
