/*
 * Turns the recorded JSON into text in two forms. PrintedRows writes one line for each recorded
 * call, with further lines for its problems, building the call through CallText and its arguments
 * through ValueText, while values the call changed are looked up in the row's state by path.
 * RecordText serializes the whole record instead, after rewriting binary values as Base64. The
 * functions only read the record and expect its keys to be there, as looking up a missing key in a
 * const json object is undefined.
 */
#include "FrameRecord.h"

#include "GlNames.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

using nlohmann::json;

namespace {

// The shortest decimal that reads back as the same float: 0.05, not 0.0500000007.
std::string FloatText(double value) {
    // Six digits are tried first and nine always suffice for a 32-bit float, so the loop ends with
    // a text that reads back the same. One third as a float fails at 0.333333 and 0.3333333 and
    // stops at 0.33333334. A NaN equals nothing, so it runs through all four tries and is printed
    // as such.
    char text[32];
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (static_cast<float>(std::strtod(text, nullptr)) == static_cast<float>(value))
            break;
    }
    return text;
}

// A string as JSON writes it (as the page's view does, JSON.stringify), its
// first 40 characters, counted as Unicode code points.
std::string Quoted(const std::string& text) {
    constexpr std::size_t kShown = 40;
    std::string quoted = "\"";
    std::size_t characters = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // A UTF-8 continuation byte is part of the character before it.
        if ((byte & 0xC0) != 0x80)
            ++characters;
        // Goes on rather than stopping, so that the full number of characters is known for the
        // note at the end. Since a continuation byte does not raise the count, the 40th character
        // is kept with all its bytes and the 41st is dropped whole.
        if (characters > kShown)
            continue;
        if (c == '"' || c == '\\') {
            quoted += std::string("\\") + c;
        } else if (byte < 0x20) {
            static const char* const kShort[] = {"b", "t", "n", nullptr, "f", "r"};
            const char* shortForm = byte >= 8 && byte <= 13 ? kShort[byte - 8] : nullptr;
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "u%04x", byte);
            quoted += std::string("\\") + (shortForm != nullptr ? shortForm : escaped);
        } else {
            quoted += c;
        }
    }
    quoted += "\"";
    if (characters > kShown)
        quoted += "... (" + std::to_string(characters) + " characters)";
    return quoted;
}

std::string ListText(const json& list) {
    // A list of objects is only counted, judged by its first item, because writing the objects out
    // would swamp the line.
    if (!list.empty() && list.front().is_object())
        return "[" + std::to_string(list.size()) + " items]";
    std::string text = "[";
    for (const json& item : list)
        text += (text.size() > 1 ? ", " : "") +
                (item.is_number_float() ? FloatText(item.get<double>()) : item.dump());
    return text + "]";
}

// A cell's value as the state holds it (numbers, names, lists).
std::string CellText(const json& value) {
    if (value.is_array())
        return ListText(value);
    if (value.is_number_float())
        return FloatText(value.get<double>());
    if (value.is_string())
        return value.get<std::string>().size() > 40 ? Quoted(value.get<std::string>())
                                                    : value.get<std::string>();
    return value.dump();
}

// Follows a path one key at a time: "a/b" looks up "a", then "b" within it. Each step looks up by
// text, so the levels passed through must be objects, not arrays. The result refers into `state`
// and lives only as long as it does.
const json& Cell(const json& state, const std::string& path) {
    const json* at = &state;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = path.find('/', start);
        const std::string key =
            path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        at = &(*at)[key];
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return *at;
}

} // namespace

// The "type" stored with the value decides how it is written, as the bare JSON cannot tell an enum
// from a count. Types with no case of their own are dumped as JSON.
std::string ValueText(const json& value) {
    const std::string type = value.value("type", "");
    const json& v = value["value"];
    if (type == "enum")
        return value.contains("enum") ? value["enum"].get<std::string>() : v.dump();
    if (type == "bitfield") {
        std::string bits;
        for (const json& bit : value["bits"])
            bits += (bits.empty() ? "" : " | ") + bit.get<std::string>();
        return bits.empty() ? "0" : bits;
    }
    if (type == "float")
        return FloatText(v.get<double>());
    if (type == "boolean")
        return v.get<bool>() ? "GL_TRUE" : "GL_FALSE";
    if (type == "string")
        return v.is_null() ? "NULL" : Quoted(v.get<std::string>());
    if (type == "objects" || type == "ints" || type == "floats")
        return v.is_null() ? "NULL" : ListText(v);
    // Only the size is printed, taken from beside the value; the contents stay in the record.
    if (type == "bytes")
        return v.is_null() ? "NULL" : std::to_string(value["size"].get<long long>()) + " bytes";
    if (type == "window")
        return "window";
    return v.dump();
}

std::string CallText(const json& row) {
    std::string text = row["call"].get<std::string>() + "(";
    bool first = true;
    for (const json& argument : row["arguments"]) {
        text += (first ? "" : ", ") + argument.value("name", std::string()) + " = " + ValueText(argument);
        first = false;
    }
    text += ")";
    if (row.contains("result"))
        text += " = " + ValueText(row["result"]);
    return text;
}

std::string PrintedRows(const json& record) {
    std::ostringstream out;
    for (const json& section : record["sections"]) {
        const std::string name = section["name"];
        int calls = 0, checks = 0;
        // The check rows are counted apart and then skipped below, so the heading's number of
        // calls agrees with the lines that follow it.
        for (const json& row : section["rows"])
            ++(row.contains("check") ? checks : calls);
        out << name << ": " << calls << " calls, and " << checks << " glGetError calls of GL_CHECKED's own\n";
        for (const json& row : section["rows"]) {
            if (row.contains("check"))
                continue;
            const json& stack = row["stack"];
            // The front of the stack gives the FILE:LINE that opens the line, and its back names
            // the function. A row without a stack gets "?:0", which keeps the line's form.
            const std::string learners =
                stack.empty() ? std::string("?:0")
                              : stack.front()["file"].get<std::string>() + ":" + stack.front()["line"].dump();
            out << learners << ": " << name << " #" << row["n"] << " " << CallText(row) << " (";
            std::string where;
            // The back's own place is added only when it differs from the frame already printed,
            // that is, with more than one frame.
            if (stack.size() > 1)
                where = stack.back()["file"].get<std::string>() + ":" + stack.back()["line"].dump() + ", ";
            if (!stack.empty())
                where += "in " + stack.back()["function"].get<std::string>();
            if (row.contains("checked"))
                where += std::string(where.empty() ? "" : ", ") + "GL_CHECKED(" +
                         row["checked"]["text"].get<std::string>() + ")";
            out << where << ")";
            if (row.contains("error")) {
                out << ": error " << row["error"]["code"] << " " << row["error"].value("name", "");
                for (const json& words : row.value("driver", json::array()))
                    out << " (the driver: " << words.get<std::string>() << ")";
            }
            const char* separator = ": sets ";
            for (const json& change : row.value("changes", json::array())) {
                // Changes of another kind are passed over before the separator is written, so ":
                // sets " still introduces the first value printed and "; " the later ones.
                if (change["how"] != "set")
                    continue;
                const std::string path = change["path"];
                out << separator << path << " = " << CellText(Cell(row["state"], path));
                separator = "; ";
            }
            if (row.contains("picture"))
                out << " [picture]";
            out << "\n";
            for (const json& problem : row.value("problems", json::array()))
                out << learners << ": " << name << " #" << row["n"]
                    << " problem: " << problem["reason"].get<std::string>() << "\n";
        }
    }
    return out.str();
}

namespace {

json Written(const json& value) {
    // JSON has no binary type, and the library would dump such a value as an object with a list of
    // byte numbers, so the bytes become one Base64 string. Arrays and objects are rebuilt because
    // a binary value may sit at any depth.
    if (value.is_binary())
        return Base64(std::string(value.get_binary().begin(), value.get_binary().end()));
    if (value.is_array()) {
        json written = json::array();
        for (const json& item : value)
            written.push_back(Written(item));
        return written;
    }
    if (value.is_object()) {
        json written = json::object();
        for (auto item = value.begin(); item != value.end(); ++item)
            written[item.key()] = Written(item.value());
        return written;
    }
    return value;
}

} // namespace

std::string RecordText(const json& record) {
    // An indent of -1 puts everything on one line. The replace handler matters for text from
    // outside, such as logs: with the default one, a single invalid UTF-8 byte would make dump
    // throw and the whole record would be lost.
    return Written(record).dump(-1, ' ', false, json::error_handler_t::replace);
}
