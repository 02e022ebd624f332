#pragma once

#include <string>

// The report of a record (RecordJson's text): one HTML file that needs nothing
// beside it, drawn by the page's own frame view (web/frame-view.js), inlined.
std::string FrameReportHtml(const std::string& recordJson);
