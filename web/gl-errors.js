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
