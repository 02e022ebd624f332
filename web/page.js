// Built into the program's frame (--pre-js), the shipped one and the tests' one
// alike. Just before main runs, it puts the shader file in place: the text the
// page gives (its editor's, or its link's), else the shipped
// shader file, or the tests' case (Module.quilvaneLayOut). Then it
// rewrites the file for WebGL2, which takes GLSL ES 3.00: each "#version 330"
// line the desktop takes ("core" or no profile, spaces or a comment after it)
// becomes "#version 300 es" and a default float precision, which the fragment
// stage must have there, with the line end it had (CRLF too).
// The path as the program names it (web/CMakeLists.txt fills it in from src/Scene.h).
var quilvaneShaderPath = '@QUILVANE_SHADER_PATH@';

// The file's lines after which a line was inserted (counting from 1), so that
// the program's "FILE:LINE:" lines can name the lines of the text as written.
var quilvaneInsertedAfter = [];

// What may follow "#version 330" on its line: "core", then spaces, a line comment
// or a block comment that ends there (the inserted line must not fall inside one).
var quilvaneVersionLine =
  /^([ \t\v\f]*)#version[ \t]+330(?:[ \t]+core)?([ \t]*(?:\/\/[^\r\n]*|\/\*(?:[^*\r\n]|\*(?!\/))*\*\/[ \t]*)?)(\r?)$/gm;

function quilvaneForWebGl2(text) {
  quilvaneInsertedAfter = [];
  // One pass over the whole text, however large: a file past the program's
  // size limit must still reach the program whole.
  var line = 1,
    counted = 0;
  return text.replace(quilvaneVersionLine, function (match, indent, rest, end, offset) {
    for (; counted < offset; ++counted) {
      if (text.charCodeAt(counted) === 10) ++line;
    }
    quilvaneInsertedAfter.push(line);
    return indent + '#version 300 es' + rest + end + '\nprecision highp float;' + end;
  });
}

// A line the program wrote about its shader file, with the line of the text as
// written rather than of the rewritten file.
function quilvaneAsWritten(text) {
  var prefix = quilvaneShaderPath + ':';
  if (text.indexOf(prefix) !== 0) return text;
  var rest = text.slice(prefix.length),
    number = parseInt(rest, 10);
  if (!(number > 0)) return text;
  var line = number;
  for (var i = 0; i < quilvaneInsertedAfter.length; ++i) {
    // The inserted line itself belongs to the version line before it.
    if (quilvaneInsertedAfter[i] + i < number) --line;
  }
  return prefix + line + rest.slice(String(number).length);
}

// Bytes to a string of one character a byte, and back: the file may be anything.
function quilvaneBytesToText(bytes) {
  var text = '';
  for (var i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return text;
}
function quilvaneTextToBytes(text) {
  var bytes = new Uint8Array(text.length);
  for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i) & 0xff;
  return bytes;
}

(function () {
  var print = Module['printErr'];
  Module['printErr'] = function (text) {
    print(quilvaneAsWritten(text));
  };

  Module['onRuntimeInitialized'] = function () {
    if (Module['quilvaneLayOut']) {
      Module['quilvaneLayOut'](quilvaneShaderPath);
    } else if (Module['quilvaneShaderText'] !== undefined) {
      FS.mkdirTree(quilvaneShaderPath.slice(0, quilvaneShaderPath.lastIndexOf('/')));
      // The editor's text is Unicode; the file holds its UTF-8 bytes.
      FS.writeFile(quilvaneShaderPath, Module['quilvaneShaderText']);
    }
    var file = FS.analyzePath(quilvaneShaderPath);
    if (!file.exists || !FS.isFile(file.object.mode)) return;
    var desktop = quilvaneBytesToText(FS.readFile(quilvaneShaderPath));
    FS.writeFile(quilvaneShaderPath, quilvaneTextToBytes(quilvaneForWebGl2(desktop)));
  };
})();
