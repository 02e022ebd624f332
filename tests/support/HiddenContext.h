#pragma once

#include <string>

struct GLFWwindow;

// A hidden window with an OpenGL 3.3 core context, current on this thread while
// the object lives: the one context a GL test or benchmark binary runs on.
class HiddenContext {
public:
    HiddenContext();
    ~HiddenContext();
    HiddenContext(const HiddenContext&) = delete;
    HiddenContext& operator=(const HiddenContext&) = delete;

    // Empty when the context is current; otherwise what went wrong.
    const std::string& Failure() const { return m_Failure; }

private:
    GLFWwindow* m_Window = nullptr;
    bool m_Initialised = false;
    std::string m_Failure;
};
