// Test-only: linked into the tests' own program (build-web/test) and never into
// the shipped one. The test's settings for each program frame the page starts
// (window.quilvaneTest of the page, set by the test: tests/web/browsers.mjs),
// asked for by a message before main, since the frame has an origin of its own
// and reads nothing of the page:
//   place:      what stands at res/shaders/Basic.shader: "File" (content, in
//               base64), "Nothing" or "Folder"; or "Page": the page gives the
//               text (its link's, its editor's), as it does for a user;
//   closeAfter: the frames to present before the window is asked to close;
//   fullFrames: the frames to read back whole, besides each frame's centre;
//   loseContextAfter: the frames after which the page loses its WebGL context
//               (WEBGL_lose_context), as when the browser takes it back.
// What the frame's program did is told to whoever asks by a message
// ("quilvane-result-ask", with a port for the answer).
// The tests' page is built with web/page.js too, whose byte helpers this uses.
(function () {
  var test = { place: 'Page', closeAfter: 0, fullFrames: [] };
  var result = { out: [], err: [], centres: [], frames: [], ended: false, errors: [] };
  // What the frame throws: the driver sees the top page's errors only.
  window.addEventListener('error', function (event) {
    result.errors.push(String(event.message));
  });
  window.addEventListener('unhandledrejection', function (event) {
    result.errors.push(String(event.reason));
  });
  window.addEventListener('message', function (event) {
    if (event.data && event.data.type === 'quilvane-result-ask' && event.ports[0]) {
      result.webGlCalls = window['quilvaneWebGlCalls'];
      event.ports[0].postMessage(result);
    }
  });

  // The settings, before main (the frame's start waits for them); opened
  // alone, the frame runs with the defaults above.
  Module['preRun'] = [].concat(Module['preRun'] || [], function () {
    if (window.parent === window) return;
    addRunDependency('quilvane-test');
    var channel = new MessageChannel();
    channel.port1.onmessage = function (event) {
      if (event.data) test = event.data;
      layOut();
      removeRunDependency('quilvane-test');
    };
    window.parent.postMessage({ type: 'quilvane-test-ask' }, '*', [channel.port2]);
  });

  // Called by page.js just before main, in place of the shipped file; the
  // page then rewrites a file laid out here for WebGL2.
  function layOut() {
    if (test.place === 'Page') return;
    Module['quilvaneLayOut'] = function (path) {
      FS.mkdirTree('res/shaders');
      // The case stands in the shipped file's place, which the build preloads.
      if (FS.analyzePath(path).exists) FS.unlink(path);
      if (test.place === 'File') {
        FS.writeFile(path, quilvaneTextToBytes(atob(test.content)));
      } else if (test.place === 'Folder') {
        FS.mkdir(path);
      }
    };
  }
  if (window.parent === window) layOut();

  var shellPrint = Module['print'],
    shellPrintErr = Module['printErr'];
  Module['print'] = function (text) {
    result.out.push(text);
    shellPrint(text);
  };
  Module['printErr'] = function (text) {
    result.err.push(text);
    shellPrintErr(text);
  };

  // Right after the frame's draw, before its swap: afterwards the browser may
  // clear the canvas. Rows come bottom up, as GL reads them.
  var frame = 0;
  var shellBeforeSwap = Module['quilvaneBeforeSwap'];
  Module['quilvaneBeforeSwap'] = function () {
    if (shellBeforeSwap) shellBeforeSwap();
    var gl = Module['canvas'].getContext('webgl2');
    var width = gl.drawingBufferWidth,
      height = gl.drawingBufferHeight;
    var centre = new Uint8Array(4);
    gl.readPixels(width / 2, height / 2, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, centre);
    result.centres.push([centre[0], centre[1], centre[2]]);
    // When each frame was handed over, for the frame rate the tests print.
    result.lastSwap = performance.now();
    if (frame === 0) result.firstSwap = result.lastSwap;
    if (test.fullFrames.indexOf(frame) >= 0) {
      var pixels = new Uint8Array(width * height * 4);
      gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
      result.frames.push({ index: frame, width: width, height: height, rgba: btoa(quilvaneBytesToText(pixels)) });
    }
    if (frame + 1 === test.loseContextAfter) gl.getExtension('WEBGL_lose_context').loseContext();
    if (++frame === test.closeAfter) {
      GLFW.active.shouldClose = 1;
      // A page's program has no exit status; its run ends when it has torn the
      // scene down and terminated GLFW, which forgets its windows.
      var ended = setInterval(function () {
        if (GLFW.windows === null) {
          clearInterval(ended);
          result.ended = true;
        }
      }, 10);
    }
  };
})();
