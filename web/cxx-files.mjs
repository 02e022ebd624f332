// What the page's C++ build and the web build share: the files a visitor
// edits, the headers precompiled for them, and the one file (sysroot.pack) that
// carries the compiler's inputs: a little-endian 32-bit length, that many bytes
// of JSON (each file's name, offset and size, and the build's flags), then the
// files' bytes one after another.

// The files a visitor edits in the page; the program's other units come built.
export const kEditable = ['src/Scene.h', 'src/Main.cpp'];

// What src/ includes, and what a learner's first changes reach for.
export const kPrecompiledHeaders = [
  'GL/glew.h',
  'GLFW/glfw3.h',
  'algorithm',
  'array',
  'cmath',
  'cstddef',
  'cstdio',
  'cstdlib',
  'cstring',
  'fstream',
  'iostream',
  'memory',
  'sstream',
  'string',
  'unordered_map',
  'vector',
];

export function packFiles(files, extra) {
  const names = Object.keys(files).sort();
  let offset = 0;
  const index = {
    ...extra,
    files: names.map((name) => {
      const entry = [name, offset, files[name].length];
      offset += files[name].length;
      return entry;
    }),
  };
  const head = new TextEncoder().encode(JSON.stringify(index));
  const pack = new Uint8Array(4 + head.length + offset);
  new DataView(pack.buffer).setUint32(0, head.length, true);
  pack.set(head, 4);
  for (const [name, at] of index.files) pack.set(files[name], 4 + head.length + at);
  return pack;
}

// The pack's index, and its files as a tree of folders (the compiler's file system).
export function unpackFiles(buffer) {
  const bytes = new Uint8Array(buffer);
  const length = new DataView(bytes.buffer, bytes.byteOffset).getUint32(0, true);
  const index = JSON.parse(new TextDecoder().decode(bytes.subarray(4, 4 + length)));
  const tree = {};
  for (const [name, at, size] of index.files) {
    const parts = name.split('/');
    let dir = tree;
    for (const part of parts.slice(0, -1)) dir = dir[part] = dir[part] || {};
    dir[parts[parts.length - 1]] = bytes.subarray(4 + length + at, 4 + length + at + size);
  }
  return { index, tree };
}
