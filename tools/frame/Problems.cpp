/*
 * Turns a recorded row and the shadow of GL's objects into sentences that say what went wrong with
 * the call. FindProblems starts an empty list on the row, puts GL's own error first, then chooses
 * by the call's name whether to look at a compile, an attach, a link, a uniform set or a draw. The
 * checks here append through Add, so the list keeps the order in which they ran. The shadow must
 * have followed the call beforehand, because compile and link results are read from it, and a
 * uniform set also needs the row's state.
 */
#include "Problems.h"

#include "Causes.h"
#include "GlNames.h"
#include "Pipeline.h"
#include "StageText.h"

#include "Scene.h"
#include "Shader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Takes a string as it is, since dump would put JSON quotes around it; a type kept as a number
// comes out as its digits.
std::string TypeName(const json& type) {
    return type.is_string() ? type.get<std::string>() : type.dump();
}

// A stage's log, its lines named as the shader file's own where the stage
// came from the program's shader file, as the program's standard error names them.
std::string StageLog(const ShaderShadow& stage) {
    const ShaderSources file = SplitShaderFile(Scene::kShaderPath);
    const bool vertex = stage.type == GL_VERTEX_SHADER;
    // Only a stage whose source equals the file's half exactly can have its log mapped to file
    // lines; for other text those line numbers would mislead, so the log stays as the driver wrote
    // it.
    if ((vertex ? file.vertexSource : file.fragmentSource) != stage.source)
        return stage.log;
    std::string lines;
    for (const std::string& line : CompileLogInFile(stage.log, StageName(stage.type), file.filepath,
                                                    vertex ? file.vertexFileLines : file.fragmentFileLines))
        lines += (lines.empty() ? "" : "\n") + line;
    // A log that yields no lines is still shown raw rather than lost.
    return lines.empty() ? stage.log : lines;
}

// Null for a program the shadow does not hold. The pointer leads into the shadow's map, so it
// lasts until that program is erased.
const ProgramShadow* Program(const Shadow& shadow, GLuint name) {
    const auto program = shadow.programs.find(name);
    return program == shadow.programs.end() ? nullptr : &program->second;
}

void Add(json& row, const std::string& reason) {
    row["problems"].push_back({{"reason", reason}});
}

// The program in use must be linked: what a draw or a uniform set finds wrong with it.
bool UsableProgram(json& row, const Shadow& shadow, GLuint program, const char* what) {
    if (program == 0) {
        Add(row, std::string(what) + " with no program in use: " + NoProgramCause(shadow));
        return false;
    }
    const ProgramShadow* known = Program(shadow, program);
    // Only a link that was tried and failed counts against the program. One the shadow does not
    // know, or has not seen linked, passes without a reason.
    if (known != nullptr && known->linkTried && !known->linked) {
        Add(row, std::string(what) + " with " + NotLinked(program, *known));
        return false;
    }
    return true;
}

void UniformProblems(json& row, const Shadow& shadow) {
    const json& state = row["state"];
    const auto program = state["program"].get<GLuint>();
    // With no program in use, GL's error and its cause say it already.
    if (program == 0 && row.contains("error"))
        return;
    if (!UsableProgram(row, shadow, program, "sets a uniform"))
        return;
    // The location is taken by position, as the first argument of the glUniform calls.
    const json& location = row["arguments"][0]["value"];
    if (location != -1)
        return;
    std::string asked;
    // A name a stage declares is not active when no output depends on it.
    std::string declared;
    // Location -1 does not tell which name it came from, so every name this program answered with
    // -1 since its last link is listed: two such names a and b give "a", "b".
    if (const ProgramShadow* known = Program(shadow, program)) {
        for (const auto& [name, answer] : known->asked) {
            if (answer != -1)
                continue;
            asked += (asked.empty() ? "" : ", ") + Quoted(name);
            for (const ShaderShadow& stage : known->stages) {
                // Only the first declaration found is explained, to keep the sentence short; later
                // names are still listed in `asked`.
                if (declared.empty() && DeclaresUniform(Uncommented(stage.source), name))
                    declared = std::string("; its ") + StageName(stage.type) + " stage declares " + name +
                               ", but GL keeps active only the uniforms that a stage's output depends on";
            }
        }
    }
    std::string active;
    // The state is const here, so operator[] cannot add a missing key: the program's entry and its
    // uniforms must already be in it.
    const json& uniforms = state["programs"][std::to_string(program)]["uniforms"];
    for (auto uniform = uniforms.begin(); uniform != uniforms.end(); ++uniform)
        active +=
            (active.empty() ? "" : ", ") + uniform.key() + " (" + TypeName(uniform.value()["type"]) + ")";
    Add(row, "sets the uniform at location -1, which GL ignores: program " + std::to_string(program) +
                 " has no active uniform " + (asked.empty() ? "of the name asked" : asked) + declared +
                 "; its active uniforms: " + (active.empty() ? "none" : active));
}

} // namespace

// `before` may be null, when no earlier picture is held; it and `after` matter only to a draw and
// are handed on untouched.
void FindProblems(json& row, const Shadow& shadow, const Pixels* before, const Pixels& after) {
    row["problems"] = json::array();
    const std::string call = row["call"];
    // GL's own word first, with the cause the state shows.
    if (row.contains("error"))
        Add(row, "GL raised " + ErrorCause(row, shadow));
    if (call == "glCompileShader") {
        const auto shader = shadow.shaders.find(Argument(row, "shader").get<GLuint>());
        if (shader != shadow.shaders.end() && shader->second.compileTried && !shader->second.compiled)
            Add(row, std::string("the ") + StageName(shader->second.type) + " stage does not compile:\n" +
                         StageLog(shader->second));
    } else if (call == "glAttachShader") {
        // An argument that is missing compares as null, not as 0, so it gives no reason here.
        if (Argument(row, "shader") == 0) {
            std::string reason =
                "attaches shader 0, which is no shader: CompileStage gives 0 for a stage that "
                "did not compile";
            // This is a copy kept by the shadow, so it is there even after the shader is deleted.
            // It starts with compileTried false, which means no failure has been seen, and
            // compiledAt is empty for a compile outside the record. With both known the text ends
            // like "(the vertex stage, set-up #4)".
            const ShaderShadow& failed = shadow.lastFailedStage;
            if (failed.compileTried)
                reason += std::string(" (the ") + StageName(failed.type) + " stage" +
                          (failed.compiledAt.empty() ? "" : ", " + failed.compiledAt) + ")";
            Add(row, reason);
        }
    } else if (call == "glLinkProgram") {
        const auto name = Argument(row, "program").get<GLuint>();
        const ProgramShadow* program = Program(shadow, name);
        if (program != nullptr && program->linkTried && !program->linked)
            Add(row, "program " + std::to_string(name) + " does not link" +
                         (program->log.empty() ? std::string() : ":\n" + program->log));
    } else if (call.rfind("glUniform", 0) == 0) {
        UniformProblems(row, shadow);
    } else if (call == "glDrawElements" || call == "glDrawArrays") {
        FollowDraw(row, shadow, before, after);
    }
    // A row without problems carries no key at all, so readers can test for its presence.
    if (row["problems"].empty())
        row.erase("problems");
}
