#pragma once

#include <string>

// The default framebuffer as it is now (its back buffer, before the swap), as a
// PNG data URL, upright; "" when there is no current window.
std::string FramebufferPicture();

// `bytes` in base64, as a data URL carries them.
std::string Base64(const std::string& bytes);
