#include "FrameReport.h"

#include "FrameReportTemplate.h"

std::string FrameReportHtml(const std::string& recordJson) {
    // Inside a <script> element, "</" could end it early; JSON reads "<\/" as "</".
    std::string json;
    json.reserve(recordJson.size());
    for (std::size_t i = 0; i < recordJson.size(); ++i) {
        json += recordJson[i];
        if (recordJson[i] == '<' && i + 1 < recordJson.size() && recordJson[i + 1] == '/')
            json += '\\';
    }
    std::string page = kReportPage;
    return page.replace(page.find(kRecordMark), std::char_traits<char>::length(kRecordMark), json);
}
