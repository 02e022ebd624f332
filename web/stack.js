// The recorder's call stack in the page (tools/frame/CallStack.cpp): the
// browser's stack of this moment, each wasm frame's byte offset looked up in
// the build's source map (web/frame-stack.js reads it with Mozilla's
// source-map), written as "file:line:function" lines, innermost first.
mergeInto(LibraryManager.library, {
  quilvane_source_stack: function (buffer, size) {
    var map = Module['quilvaneSourceMapReader'];
    var lines = [];
    if (map) {
      new Error().stack.split('\n').forEach(function (frame) {
        // Chromium: "at NAME (URL:wasm-function[N]:0xOFFSET)"; Firefox: "NAME@URL:wasm-function[N]:0xOFFSET".
        var offset = /wasm-function\[\d+\]:(0x[0-9a-f]+)/.exec(frame);
        if (!offset) return;
        var name = /^\s*at (.*?) \(/.exec(frame) || /^(.*?)@/.exec(frame);
        var place = map(+offset[1]);
        if (place) lines.push(place.file + ':' + place.line + ':' + (name ? name[1].replace(/^\$/, '') : ''));
      });
    }
    return stringToUTF8(lines.join('\n'), buffer, size);
  },
});
