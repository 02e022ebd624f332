/*
 * Finds out what a draw did by issuing it again on the live context. CapturePositions builds a
 * second program around the draw's own vertex stage, copies the uniforms over and reads
 * gl_Position back through transform feedback, with nothing rasterized. AnyFragmentSurvives
 * repeats the draw with every write masked, inside an occlusion query. Both take the pending GL
 * errors before they start, so that an error found afterwards belongs to the replay and marks its
 * answer as unusable.
 */
#include "Capture.h"

#include "ActiveVariables.h"

#include "GlNames.h"
#include "Recorder.h"

#include <string>

namespace {

// Far more than a learner's draw; a replay of more would cost the record its speed.
constexpr long long kMostVertices = 1 << 16;

// Returns 0 when the source does not compile, with the shader object already deleted; otherwise
// the caller owns the shader.
GLuint Compiled(GLenum type, const std::string& source) {
    const GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_FALSE) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// A fragment stage that links with any vertex stage of the same GLSL version:
// it reads no input. (ES needs one to link; the rasterizer is off, so it never runs.)
std::string FragmentFor(const std::string& vertexSource) {
    const std::size_t at = vertexSource.find("#version");
    if (at == std::string::npos)
        return "";
    // The stages must agree on the version, so the directive is copied up to its line end:
    // "#version 300 es" stays whole, and the "es" in it then adds the precision line, as ES
    // fragment shaders have no default precision for floats.
    const std::string version = vertexSource.substr(at, vertexSource.find('\n', at) - at);
    const bool es = version.find(" es") != std::string::npos;
    return version + "\n" + (es ? "precision mediump float;\n" : "") +
           "out vec4 quilvaneColour;\nvoid main() { quilvaneColour = vec4(0.0); }\n";
}

// Each active uniform of `from` given the same value in `to`, which is current.
void CopyUniforms(GLuint from, GLuint to) {
    // glUniform* writes to the current program, hence the precondition on `to`. Values go across
    // by name, since the two programs may number their locations differently.
    ForEachActive(from, GL_ACTIVE_UNIFORMS, glGetActiveUniform,
                  [&](const char* name, GLenum type, GLint size) {
                      // GL reports an array once, as "name[0]" with its size. An array u_Offsets
                      // of 3 arrives as "u_Offsets[0]", is cut to "u_Offsets", and is then asked
                      // for as [0], [1] and [2], each with its own location.
                      std::string base = name;
                      if (base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0)
                          base.erase(base.size() - 3);
                      for (GLint element = 0; element < size; ++element) {
                          const std::string named =
                              size > 1 ? base + "[" + std::to_string(element) + "]" : std::string(name);
                          const GLint source = glGetUniformLocation(from, named.c_str());
                          const GLint target = glGetUniformLocation(to, named.c_str());
                          // A uniform that only the original fragment stage reads does not exist
                          // in the replay, whose fragment stage reads none; it has no location
                          // there and is passed over.
                          if (source < 0 || target < 0)
                              continue;
                          const int components = GlslComponents(type);
                          // Samplers hold a texture unit number, which GL accepts only through the
                          // integer calls.
                          if (GlslIntegerType(type) || type == GL_BOOL || type == GL_SAMPLER_2D) {
                              GLint values[16] = {};
                              glGetUniformiv(from, source, values);
                              if (components == 1)
                                  glUniform1iv(target, 1, values);
                              else if (components == 2)
                                  glUniform2iv(target, 1, values);
                              else if (components == 3)
                                  glUniform3iv(target, 1, values);
                              else if (components == 4)
                                  glUniform4iv(target, 1, values);
                              continue;
                          }
                          GLfloat values[16] = {};
                          glGetUniformfv(from, source, values);
                          // glGetUniformfv hands matrices back column by column, the order
                          // glUniformMatrix* expects when transpose is GL_FALSE.
                          switch (type) {
                          case GL_FLOAT_MAT2:
                              glUniformMatrix2fv(target, 1, GL_FALSE, values);
                              break;
                          case GL_FLOAT_MAT3:
                              glUniformMatrix3fv(target, 1, GL_FALSE, values);
                              break;
                          case GL_FLOAT_MAT4:
                              glUniformMatrix4fv(target, 1, GL_FALSE, values);
                              break;
                          default:
                              if (components == 1)
                                  glUniform1fv(target, 1, values);
                              else if (components == 2)
                                  glUniform2fv(target, 1, values);
                              else if (components == 3)
                                  glUniform3fv(target, 1, values);
                              else if (components == 4)
                                  glUniform4fv(target, 1, values);
                          }
                      }
                  });
}

// The replay's program: the vertex stage with gl_Position fed back, and each
// input at the location it has in `program`.
GLuint ReplayProgram(GLuint program, const ShaderShadow& vertex) {
    const GLuint vertexStage = Compiled(GL_VERTEX_SHADER, vertex.source);
    const std::string fragmentSource = FragmentFor(vertex.source);
    const GLuint fragmentStage = fragmentSource.empty() ? 0 : Compiled(GL_FRAGMENT_SHADER, fragmentSource);
    if (vertexStage == 0 || fragmentStage == 0) {
        // Either may be 0 here; glDeleteShader ignores 0.
        glDeleteShader(vertexStage);
        glDeleteShader(fragmentStage);
        return 0;
    }
    const GLuint replay = glCreateProgram();
    glAttachShader(replay, vertexStage);
    glAttachShader(replay, fragmentStage);
    // The vertex arrays stay set up for the original program's locations, so the replay must use
    // the same ones. These bindings, like the feedback varyings below, take effect only at the
    // link and have to come before it.
    ForEachActive(program, GL_ACTIVE_ATTRIBUTES, glGetActiveAttrib, [&](const char* name, GLenum, GLint) {
        const GLint location = glGetAttribLocation(program, name);
        if (location >= 0)
            glBindAttribLocation(replay, static_cast<GLuint>(location), name);
    });
    const char* fedBack[] = {"gl_Position"};
    glTransformFeedbackVaryings(replay, 1, fedBack, GL_INTERLEAVED_ATTRIBS);
    glLinkProgram(replay);
    // Attached shaders are only marked for deletion, and go when the program does.
    glDeleteShader(vertexStage);
    glDeleteShader(fragmentStage);
    GLint linked = GL_FALSE;
    glGetProgramiv(replay, GL_LINK_STATUS, &linked);
    if (linked == GL_FALSE) {
        glDeleteProgram(replay);
        return 0;
    }
    return replay;
}

} // namespace

// `program` must be the current one, as it is made current again at the end. On a refusal or a GL
// error the result holds `first` and no positions.
CapturedPositions CapturePositions(GLuint program, const ProgramShadow& shadow, long long first,
                                   long long count) {
    CapturedPositions captured;
    captured.first = first;
    const ShaderShadow* vertex = nullptr;
    for (const ShaderShadow& stage : shadow.stages) {
        if (stage.type == GL_VERTEX_SHADER && stage.compiled)
            vertex = &stage;
    }
    if (vertex == nullptr || count <= 0 || first < 0 || count > kMostVertices)
        return captured;
    Recorder::TakeGlErrors();
    const GLuint replay = ReplayProgram(program, *vertex);
    if (replay == 0) {
        Recorder::TakeGlErrors();
        return captured;
    }
    GLint feedbackBinding = 0;
    glGetIntegerv(GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, &feedbackBinding);
    const GLboolean discarding = glIsEnabled(GL_RASTERIZER_DISCARD);

    glUseProgram(replay);
    CopyUniforms(program, replay);
    const auto bytes = static_cast<GLsizeiptr>(count) * static_cast<GLsizeiptr>(sizeof(ClipPosition));
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffer);
    glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffer);
    glEnable(GL_RASTERIZER_DISCARD);
    glBeginTransformFeedback(GL_POINTS);
    // Drawn as points whatever the original mode, so each vertex is written once and in order:
    // with first 3 and count 6, vertices 3 to 8 fill slots 0 to 5. A strip of 4 fed back as
    // triangles would write 6 positions.
    glDrawArrays(GL_POINTS, static_cast<GLint>(first), static_cast<GLsizei>(count));
    glEndTransformFeedback();
    if (discarding == GL_FALSE)
        glDisable(GL_RASTERIZER_DISCARD);
    captured.positions.resize(static_cast<std::size_t>(count));
    glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, bytes, captured.positions.data());
    captured.captured = Recorder::TakeGlErrors().empty();

    // glBindBufferBase changes the general binding as well as the indexed one, so the saved
    // general binding is restored after it.
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, static_cast<GLuint>(feedbackBinding));
    glDeleteBuffers(1, &buffer);
    glUseProgram(program);
    glDeleteProgram(replay);
    Recorder::TakeGlErrors();
    if (!captured.captured)
        captured.positions.clear();
    return captured;
}

// Returns 1 when a sample passed, 0 when none did, and -1 when there is no answer. `redraw` must
// issue the draw again.
int AnyFragmentSurvives(const std::function<void()>& redraw) {
#ifdef __EMSCRIPTEN__
    // WebGL answers a query only once the browser has had the frame back.
    (void)redraw;
    return -1;
#else
    Recorder::TakeGlErrors();
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    GLint stencilMask = 0, stencilBackMask = 0;
    glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask);
    glGetIntegerv(GL_STENCIL_BACK_WRITEMASK, &stencilBackMask);
    const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    const GLboolean stencilTest = glIsEnabled(GL_STENCIL_TEST);

    // The masks keep the second draw from changing the picture. The tests are off because the
    // first draw has already left its depth and stencil values: under GL_LESS its own depths would
    // reject every fragment of the repeat. The answer therefore leaves depth and stencil rejection
    // out.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    glStencilMask(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_ANY_SAMPLES_PASSED, query);
    redraw();
    glEndQuery(GL_ANY_SAMPLES_PASSED);
    GLuint passed = 0;
    // Asking for the result waits until the GPU has finished the query.
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &passed);
    glDeleteQueries(1, &query);

    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    glDepthMask(depthMask);
    // glStencilMask(0) set both faces, which may have had different masks, so each gets its own
    // back.
    glStencilMaskSeparate(GL_FRONT, static_cast<GLuint>(stencilMask));
    glStencilMaskSeparate(GL_BACK, static_cast<GLuint>(stencilBackMask));
    if (depthTest != GL_FALSE)
        glEnable(GL_DEPTH_TEST);
    if (stencilTest != GL_FALSE)
        glEnable(GL_STENCIL_TEST);
    const bool answered = Recorder::TakeGlErrors().empty();
    return answered ? (passed != 0 ? 1 : 0) : -1;
#endif
}
