#include "FrameRecord.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>

const SourcePlace& LearnersLine(const CallRow& row) {
    return row.callers.empty() ? row.place : row.callers.front();
}

const char* GlErrorName(unsigned int error) {
    switch (error) {
    case 0x0500:
        return "GL_INVALID_ENUM";
    case 0x0501:
        return "GL_INVALID_VALUE";
    case 0x0502:
        return "GL_INVALID_OPERATION";
    case 0x0505:
        return "GL_OUT_OF_MEMORY";
    case 0x0506:
        return "GL_INVALID_FRAMEBUFFER_OPERATION";
    }
    return "";
}

std::vector<std::string> ChangedCells(const std::vector<StateCell>& before,
                                      const std::vector<StateCell>& after) {
    std::vector<std::string> changed;
    for (const StateCell& cell : after) {
        const auto earlier = std::find_if(before.begin(), before.end(),
                                          [&](const StateCell& old) { return old.first == cell.first; });
        if (earlier == before.end() || earlier->second != cell.second)
            changed.push_back(cell.first);
    }
    return changed;
}

namespace {

nlohmann::json PlaceJson(const SourcePlace& place) {
    return {{"file", place.file}, {"line", place.line}};
}

} // namespace

std::string RecordJson(const FrameRecord& record) {
    nlohmann::json sections = nlohmann::json::array();
    for (const RecordSection& section : record.sections) {
        nlohmann::json rows = nlohmann::json::array();
        for (const CallRow& row : section.rows) {
            nlohmann::json callers = nlohmann::json::array();
            for (const SourcePlace& caller : row.callers)
                callers.push_back(PlaceJson(caller));
            nlohmann::json state = nlohmann::json::array();
            for (const StateCell& cell : row.state)
                state.push_back({cell.first, cell.second});
            nlohmann::json json = {{"call", row.call},         {"place", PlaceJson(row.place)},
                                   {"function", row.function}, {"callers", callers},
                                   {"error", row.error},       {"errorName", GlErrorName(row.error)},
                                   {"state", state},           {"changed", row.changed}};
            if (!row.picture.empty())
                json["picture"] = row.picture;
            rows.push_back(std::move(json));
        }
        nlohmann::json json = {{"name", section.name}, {"rows", std::move(rows)}};
        if (section.frame >= 0)
            json["frame"] = section.frame;
        sections.push_back(std::move(json));
    }
    return nlohmann::json{{"glVersion", record.glVersion}, {"sections", std::move(sections)}}.dump();
}

std::string PrintedRows(const FrameRecord& record) {
    std::ostringstream out;
    for (const RecordSection& section : record.sections) {
        out << section.name << ": " << section.rows.size() << " calls\n";
        int number = 1;
        for (const CallRow& row : section.rows) {
            const SourcePlace& learners = LearnersLine(row);
            out << learners.file << ":" << learners.line << ": " << section.name << " #" << number++ << " "
                << row.call;
            // A call made on the learner's line itself needs no second place.
            if (row.callers.empty())
                out << " (in " << row.function << ")";
            else
                out << " (" << row.place.file << ":" << row.place.line << ", in " << row.function << ")";
            if (row.error != 0)
                out << ": error " << row.error << " " << GlErrorName(row.error);
            const char* separator = ": sets ";
            for (const std::string& key : row.changed) {
                const auto cell = std::find_if(row.state.begin(), row.state.end(),
                                               [&](const StateCell& c) { return c.first == key; });
                out << separator << key << " = " << cell->second;
                separator = "; ";
            }
            if (!row.picture.empty())
                out << " [picture]";
            out << "\n";
        }
    }
    return out.str();
}
