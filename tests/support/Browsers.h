#pragma once

// The browsers the web tests run the page in, and where the page's build is.
#include "Files.h"
#include "Tools.h"

#include "Scene.h"

#include <string>

inline std::string WebDir() {
    return ScriptBuild("QUILVANE_WEB_DIR");
}

// The two engines every web test runs in.
enum class Browser { Chromium, Firefox };
inline constexpr Browser kBrowsers[] = {Browser::Chromium, Browser::Firefox};

inline const Tool& ToolOf(Browser browser) {
    return browser == Browser::Chromium ? kChromium : kFirefox;
}

inline std::string NameOf(Browser browser) {
    return browser == Browser::Chromium ? "Chromium" : "Firefox";
}

#define REQUIRE_WEB_BUILD(browser)                                                                           \
    do {                                                                                                     \
        REQUIRE_SCRIPT_BUILD("QUILVANE_WEB_DIR", "web", "./scripts/web.sh");                                 \
        REQUIRE_TOOL(kNode);                                                                                 \
        REQUIRE_TOOL(ToolOf(browser));                                                                       \
    } while (false)
