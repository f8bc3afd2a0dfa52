// Inside kv248-view.js's program, after Emscripten's GL: its emulation of
// OpenGL 1.1 makes the index pattern for drawing GL_QUADS as triangles at
// the context's start, for its largest temporary buffer (16 Mi indices, the
// longest step before the first picture). The toolkit's web GL turns quads
// into triangles before the emulation sees them, so none is made.
(function () {
  var makeTemporaryBuffers = GL.generateTempBuffers;
  GL.generateTempBuffers = function (quads, context) {
    return makeTemporaryBuffers.call(GL, false, context);
  };
})();

// Emscripten enables every extension the browser has when a context starts
// (a getExtension call each, the second longest step); the emulation
// enables those it uses itself first, and the toolkit asks for no other.
(function () {
  var enableExtensions = GL.initExtensions;
  GL.initExtensions = function (context) {
    context = context || GL.currentContext;
    var gl = context.GLctx;
    gl.getSupportedExtensions = function () { return []; };
    try {
      return enableExtensions.call(GL, context);
    } finally {
      delete gl.getSupportedExtensions;
    }
  };
})();
