#pragma once

#include <string>

// The default framebuffer as it is now (its back buffer, before the swap), as a
// PNG data URL, upright; "" when there is no current window.
std::string FramebufferPicture();
