// A record's build in the page (web/compile-worker.js) runs as the linker left
// it: what it needs of the module's bytes, read and written here: the code
// section's place, the exports the loader calls, and the line tables as
// the DWARF gives them, as a table the recorder's stack reads
// (web/frame-stack.js).

// The byte offset, in the module, of its code section's contents: the line
// tables count from there, the browser's stacks from the module's start.
function sections(bytes) {
  const found = [];
  let at = 8;
  const leb = () => {
    let value = 0;
    for (let shift = 0; ; shift += 7) {
      const byte = bytes[at++];
      value += (byte & 0x7f) * 2 ** shift;
      if (byte < 0x80) return value;
    }
  };
  while (at < bytes.length) {
    const start = at;
    const id = bytes[at++];
    const size = leb();
    found.push({ id, start, contents: at, end: at + size });
    at += size;
  }
  return { found, leb: (from) => ((at = from), [leb(), at]) };
}
export function codeOffset(bytes) {
  const code = sections(bytes).found.find((section) => section.id === 10);
  return code ? code.contents : 0;
}

// VALUE as an unsigned LEB128.
export function lebBytes(value) {
  const out = [];
  do {
    let byte = value % 128;
    value = Math.floor(value / 128);
    if (value) byte |= 0x80;
    out.push(byte);
  } while (value);
  return out;
}

// BYTES with its exports less those DROP matches, and MAIN's first name
// exported under main when the link named it another (as Binaryen does for a
// Run's build); null when it has none. The code section moves, not its contents.
export function withExports(bytes, { main, drop }) {
  const { found, leb } = sections(bytes);
  const section = found.find((s) => s.id === 7);
  if (!section) return null;
  let [count, at] = leb(section.contents);
  const kept = [];
  const names = new Map();
  const decoder = new TextDecoder();
  for (; count > 0; --count) {
    const [length, nameAt] = leb(at);
    const name = decoder.decode(bytes.subarray(nameAt, nameAt + length));
    const kind = bytes[nameAt + length];
    const [, end] = leb(nameAt + length + 1);
    if (kind === 0) names.set(name, bytes.subarray(nameAt + length, end));
    if (!drop.test(name)) kept.push(bytes.subarray(at, end));
    at = end;
  }
  if (!names.has(main[0])) {
    const other = main.slice(1).find((name) => names.has(name));
    if (!other) return null;
    kept.push(
      Uint8Array.from([...lebBytes(main[0].length), ...new TextEncoder().encode(main[0]), ...names.get(other)]),
    );
  }
  const body = [...lebBytes(kept.length)];
  const parts = [Uint8Array.from(body), ...kept];
  const size = parts.reduce((sum, part) => sum + part.length, 0);
  const head = Uint8Array.from([7, ...lebBytes(size)]);
  const out = new Uint8Array(section.start + head.length + size + (bytes.length - section.end));
  out.set(bytes.subarray(0, section.start), 0);
  let to = section.start;
  for (const part of [head, ...parts]) {
    out.set(part, to);
    to += part.length;
  }
  out.set(bytes.subarray(section.end), to);
  return out;
}

// BYTES without the module's own name (the name section's first part, which
// LLD 22 fills from its output's file name): the browser would put it before
// each function's name in a stack.
export function withoutModuleName(bytes) {
  const { found, leb } = sections(bytes);
  for (const section of found.filter((s) => s.id === 0)) {
    const [length, at] = leb(section.contents);
    if (new TextDecoder().decode(bytes.subarray(at, at + length)) !== 'name') continue;
    const first = at + length;
    if (bytes[first] !== 0) return bytes;
    const [size, from] = leb(first + 1);
    const rest = bytes.subarray(from + size, section.end);
    const head = [...lebBytes(4), ...new TextEncoder().encode('name')];
    const out = new Uint8Array(
      section.start +
        1 +
        lebBytes(head.length + rest.length).length +
        head.length +
        rest.length +
        (bytes.length - section.end),
    );
    let to = 0;
    for (const part of [
      bytes.subarray(0, section.start),
      [0],
      lebBytes(head.length + rest.length),
      head,
      rest,
      bytes.subarray(section.end),
    ]) {
      out.set(part, to);
      to += part.length;
    }
    return out;
  }
  return bytes;
}

// The module's custom sections by name: { '.debug_line': bytes, ... }.
function customSections(bytes) {
  const { found, leb } = sections(bytes);
  const named = {};
  for (const section of found.filter((s) => s.id === 0)) {
    const [length, at] = leb(section.contents);
    named[new TextDecoder().decode(bytes.subarray(at, at + length))] = bytes.subarray(at + length, section.end);
  }
  return named;
}

// A reader of little-endian DWARF fields over BYTES.
function fields(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const r = {
    at: 0,
    u8: () => bytes[r.at++],
    u16: () => ((r.at += 2), view.getUint16(r.at - 2, true)),
    u32: () => ((r.at += 4), view.getUint32(r.at - 4, true)),
    uleb: () => {
      let value = 0;
      for (let shift = 0; ; shift += 7) {
        const byte = bytes[r.at++];
        value += (byte & 0x7f) * 2 ** shift;
        if (byte < 0x80) return value;
      }
    },
    sleb: () => {
      let value = 0;
      let shift = 0;
      let byte;
      do {
        byte = bytes[r.at++];
        value += (byte & 0x7f) * 2 ** shift;
        shift += 7;
      } while (byte >= 0x80);
      return byte & 0x40 ? value - 2 ** shift : value;
    },
    string: () => {
      const end = bytes.indexOf(0, r.at);
      const text = new TextDecoder().decode(bytes.subarray(r.at, end));
      r.at = end + 1;
      return text;
    },
  };
  return r;
}

// A string of a string section at OFFSET.
function stringAt(section, offset) {
  if (!section) return '';
  const end = section.indexOf(0, offset);
  return new TextDecoder().decode(section.subarray(offset, end < 0 ? section.length : end));
}

// DWARF 5's entry formats (directories, files): each entry's path and directory index.
function entries(r, strings) {
  const formats = [];
  for (let n = r.u8(); n > 0; --n) formats.push([r.uleb(), r.uleb()]);
  const out = [];
  for (let n = r.uleb(); n > 0; --n) {
    const entry = {};
    for (const [content, form] of formats) {
      let value;
      if (form === 0x08) value = r.string();
      else if (form === 0x1f) value = stringAt(strings.line, r.u32());
      else if (form === 0x0e) value = stringAt(strings.str, r.u32());
      else if (form === 0x0f) value = r.uleb();
      else if (form === 0x0b) value = r.u8();
      else if (form === 0x05) value = r.u16();
      else if (form === 0x06) value = r.u32();
      else if (form === 0x07) r.at += 8;
      else if (form === 0x1e) r.at += 16;
      else if (form === 0x09) r.at += r.uleb();
      else throw new Error('a line table entry of DWARF form ' + form + ', which this reader does not know');
      if (content === 1) entry.path = value;
      if (content === 2) entry.dir = value;
    }
    out.push(entry);
  }
  return out;
}

// The module's line tables (.debug_line, DWARF 4 and 5), as { offsets, files,
// places }: OFFSETS ascending (byte offsets in the module: the code section's
// start added to the tables' addresses), each with places[i] = [file index,
// line], line 0 where a sequence ends. Code the link threw away (its address
// a tombstone) is left out.
export function lineTable(bytes) {
  const named = customSections(bytes);
  const lines = named['.debug_line'];
  const code = codeOffset(bytes);
  const rows = [];
  const files = [];
  const fileIndex = new Map();
  const fileOf = (path) => {
    if (!fileIndex.has(path)) {
      fileIndex.set(path, files.length);
      files.push(path);
    }
    return fileIndex.get(path);
  };
  if (!lines) return { offsets: [], files, places: [] };
  const strings = { line: named['.debug_line_str'], str: named['.debug_str'] };
  const r = fields(lines);
  while (r.at < lines.length) {
    const length = r.u32();
    const end = r.at + length;
    const version = r.u16();
    if (version >= 5) r.at += 2; // address and segment selector sizes
    const headerLength = r.u32();
    const programAt = r.at + headerLength;
    const minLength = r.u8();
    if (version >= 4) r.u8(); // operations per instruction
    r.u8(); // default_is_stmt
    const lineBase = (r.u8() << 24) >> 24;
    const lineRange = r.u8();
    const opcodeBase = r.u8();
    const opcodeLengths = [];
    for (let i = 1; i < opcodeBase; ++i) opcodeLengths[i] = r.u8();
    let pathOf;
    if (version >= 5) {
      const dirs = entries(r, strings);
      const names = entries(r, strings);
      pathOf = (index) => {
        const entry = names[index];
        if (!entry) return '';
        const dir = dirs[entry.dir] ? dirs[entry.dir].path : '';
        return entry.path.startsWith('/') || !dir ? entry.path : dir + '/' + entry.path;
      };
    } else {
      const dirs = [''];
      for (let dir = r.string(); dir; dir = r.string()) dirs.push(dir);
      const names = [null];
      for (let name = r.string(); name; name = r.string()) {
        names.push({ path: name, dir: r.uleb() });
        r.uleb();
        r.uleb();
      }
      pathOf = (index) => {
        const entry = names[index];
        if (!entry) return '';
        return entry.path.startsWith('/') || !dirs[entry.dir] ? entry.path : dirs[entry.dir] + '/' + entry.path;
      };
    }
    r.at = programAt;
    let address = 0;
    let file = 1;
    let line = 1;
    let sequence = [];
    const emit = (ends) => sequence.push([address, ends ? null : [file, line]]);
    while (r.at < end) {
      const op = r.u8();
      if (op >= opcodeBase) {
        const adjusted = op - opcodeBase;
        address += Math.floor(adjusted / lineRange) * minLength;
        line += lineBase + (adjusted % lineRange);
        emit(false);
      } else if (op === 0) {
        const size = r.uleb();
        const next = r.at + size;
        const sub = r.u8();
        if (sub === 1) {
          emit(true);
          // A sequence the link threw away starts at a tombstone (-1 or -2).
          if (sequence.length && sequence[0][0] < 0xfffffff0) {
            for (const [at, place] of sequence) rows.push([at + code, place && [fileOf(pathOf(place[0])), place[1]]]);
          }
          sequence = [];
          address = 0;
          file = 1;
          line = 1;
        } else if (sub === 2) {
          address = r.u32();
        }
        r.at = next;
      } else if (op === 1) emit(false);
      else if (op === 2) address += r.uleb() * minLength;
      else if (op === 3) line += r.sleb();
      else if (op === 4) file = r.uleb();
      else if (op === 8) address += Math.floor((255 - opcodeBase) / lineRange) * minLength;
      else if (op === 9) address += r.u16();
      else for (let n = opcodeLengths[op]; n > 0; --n) r.uleb();
    }
    r.at = end;
  }
  rows.sort((a, b) => a[0] - b[0]);
  return { offsets: rows.map((row) => row[0]), files, places: rows.map((row) => row[1] || [0, 0]) };
}
