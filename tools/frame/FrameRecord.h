#pragma once

// The record as text: the printed rows, one line a call in the compiler's
// form, the learner's line first, so that an IDE's terminal opens it:
//   src/Main.cpp:80: frame 1 #3 glUseProgram(program = 3) (src/Shader.cpp:20, in Shader::Bind, ...)
// and a "problem:" line after a row GL says nothing wrong of. The check's own
// glGetError calls are counted, not printed. docs/frame.md describes the JSON.
#include <nlohmann/json.hpp>

#include <string>

std::string PrintedRows(const nlohmann::json& record);

// The record as its JSON text, written here only (record.schema.json says
// what it holds): a call's bytes, which the record holds as bytes, as base64;
// text that is no UTF-8 (a shader file saved in a code page) with U+FFFD.
std::string RecordText(const nlohmann::json& record);

// A typed value as a row shows it: an enum by name, a string quoted, a float
// in its shortest form ("0.05").
std::string ValueText(const nlohmann::json& value);

// A row's call as both printers show it (web/frame-view.js's callText too):
// "glUniform1f(location = 0, v0 = 0.5)", with " = RESULT" after it.
std::string CallText(const nlohmann::json& row);
