// WebGL throws where desktop GL records an error. Attaching a shader name that
// names no shader (0, from a stage that failed to compile) raises a TypeError
// that ends the page; desktop GL records GL_INVALID_VALUE, which the program's
// check reports before it goes on. Record that error here too.
mergeInto(LibraryManager.library, {
  glAttachShader: function (program, shader) {
    if (!GL.programs[program] || !GL.shaders[shader]) {
      GL.recordError(0x501 /* GL_INVALID_VALUE */);
      return;
    }
    GLctx.attachShader(GL.programs[program], GL.shaders[shader]);
  },
});
// glGetError is a round trip to the GPU process in Chromium (about a quarter of
// a millisecond), and the program's check asks twice a call: once to drain the
// errors before it, once after. Of two asks with nothing between them, the
// second finds the flags the first cleared: no error, known without asking.
// "Nothing between" is no call out of the program at all: every GL call is one,
// and so is every way back into it (a resumed frame loop comes back through
// glfwSwapBuffers), so nothing else can have reached the context either. The
// program's shell has its imports watched (quilvaneWatchCalls, in instantiateWasm);
// unwatched, every ask goes to the context.
mergeInto(LibraryManager.library, {
  $quilvaneErrors: { watched: false, cleared: false },
  $quilvaneWatchCalls__deps: ['$quilvaneErrors'],
  $quilvaneWatchCalls__postset: "Module['quilvaneWatchCalls'] = quilvaneWatchCalls;",
  $quilvaneWatchCalls: function (imports) {
    var env = imports['env'];
    Object.keys(env).forEach(function (name) {
      var call = env[name];
      // The watchdog's tick (web/program.html) runs in every loop and reaches no GL.
      if (typeof call !== 'function' || name === 'glGetError' || name === 'log_execution') return;
      env[name] = function () {
        quilvaneErrors.cleared = false;
        return call.apply(null, arguments);
      };
    });
    quilvaneErrors.watched = true;
  },
  glGetError__deps: ['$quilvaneErrors', '$quilvaneWatchCalls'],
  glGetError: function () {
    if (quilvaneErrors.cleared) return 0;
    var error = GLctx.getError() || GL.lastError;
    GL.lastError = 0 /* GL_NO_ERROR */;
    quilvaneErrors.cleared = quilvaneErrors.watched && !error;
    return error;
  },
});
