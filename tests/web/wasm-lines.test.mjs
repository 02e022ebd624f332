// What the page's record of a C++ edit reads and writes of a linked module
// (web/wasm-lines.mjs): its line tables against llvm-dwarfdump's reading of
// the same module, compiled by em++ and by the page's Clang with DWARF 4 and 5
// and linked by the page's LLD (nothing rewrites it after), with a header's
// inline function used twice and a function the link threw away; and the exports and the name
// the loader and the browser's stacks need, on a module made byte by byte.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { codeOffset, lebBytes, lineTable, withExports, withoutModuleName } from '../../web/wasm-lines.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

const emxx = process.env.QUILVANE_EMXX;
const dwarfdump = process.env.QUILVANE_DWARFDUMP;
const clangModule = path.join(here, '../../node_modules/@yowasp/clang/gen/bundle.js');
// Without one of them nothing here can be tried: the kind is skipped (77), with the reason.
const missing = [
  [emxx, 'em++ (QUILVANE_EMXX)'],
  [dwarfdump, 'llvm-dwarfdump (QUILVANE_DWARFDUMP)'],
  [fs.existsSync(clangModule), "the page's packages (./scripts/web.sh installs them)"],
]
  .filter(([found]) => !found)
  .map(([, what]) => what);
if (missing.length) {
  console.log('Not tried: no ' + missing.join(', no ') + '.');
  process.exit(77);
}

const kHeader = 'inline int Twice(int x) {\n  return x * 2;\n}\n';
const kUnit =
  '#include "twice.h"\n' +
  'int Unused(int x) {\n  return x - 1;\n}\n' +
  'int Step(int x) {\n  int y = Twice(x);\n  return y + 1;\n}\n' +
  'int main() {\n  return Step(3);\n}\n';
// Twice again: the link keeps one copy, and the other's lines start at a tombstone.
const kOther = '#include "twice.h"\nint Other(int x) {\n  return Twice(x);\n}\n';

// llvm-dwarfdump's rows: [address, line, file name, ends], per sequence.
function dumpedSequences(file) {
  const run = spawnSync(dwarfdump, ['--debug-line', file], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  const sequences = [];
  let names = [];
  let name = null;
  let sequence = [];
  for (const line of run.stdout.split('\n')) {
    let match;
    if (line.startsWith('debug_line[')) names = [];
    else if ((match = /^file_names\[\s*(\d+)\]:$/.exec(line))) names[Number(match[1])] = name = {};
    else if (name && (match = /^\s+name: "(.*)"$/.exec(line))) name.name = match[1];
    else if ((match = /^0x([0-9a-f]+)\s+(\d+)\s+\d+\s+(\d+)\s.*?(end_sequence)?\s*$/.exec(line))) {
      sequence.push([parseInt(match[1], 16), Number(match[2]), names[Number(match[3])].name, Boolean(match[4])]);
      if (match[4]) {
        sequences.push(sequence);
        sequence = [];
      }
    }
  }
  return sequences;
}

// The unit compiled by COMPILER ('em++', as the page's traced units are, or
// the page's own Clang, as a visitor's are) and linked by the page's LLD.
async function linkedFixture(clang, compiler, dwarf) {
  const out = { stdout: () => {}, stderr: () => {}, fetchProgress: () => {} };
  const sources = { 'twice.h': kHeader, 'unit.cpp': kUnit, 'other.cpp': kOther };
  const objects = {};
  for (const unit of ['unit', 'other']) {
    if (compiler === 'em++') {
      const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quilvane-lines-'));
      try {
        for (const [name, text] of Object.entries(sources)) fs.writeFileSync(path.join(folder, name), text);
        const run = spawnSync(emxx, [dwarf, '-O0', '-c', unit + '.cpp', '-o', unit + '.o'], {
          cwd: folder,
          encoding: 'utf8',
        });
        assert.equal(run.status, 0, run.stderr);
        objects[unit + '.o'] = fs.readFileSync(path.join(folder, unit + '.o'));
      } finally {
        fs.rmSync(folder, { recursive: true, force: true });
      }
    } else {
      const built = await clang.commands['clang++'](
        ['--target=wasm32', '-mcpu=mvp', dwarf, '-O0', '-c', unit + '.cpp', '-o', unit + '.o'],
        sources,
        out,
      );
      objects[unit + '.o'] = built[unit + '.o'];
    }
  }
  const linked = await clang.commands['wasm-ld'](
    ['--no-entry', '--export=main', '--export=_Z5Otheri', 'unit.o', 'other.o', '-o', 'unit.wasm'],
    objects,
    out,
  );
  return linked['unit.wasm'];
}

for (const compiler of ['em++', "the page's Clang"])
  for (const dwarf of ['-gdwarf-4', '-gdwarf-5']) {
    test(`reads the line tables as llvm-dwarfdump does: ${compiler}, ${dwarf}`, async () => {
      const clang = await import(clangModule);
      const bytes = await linkedFixture(clang, compiler, dwarf);
      const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quilvane-lines-'));
      let sequences;
      try {
        fs.writeFileSync(path.join(folder, 'unit.wasm'), bytes);
        sequences = dumpedSequences(path.join(folder, 'unit.wasm'));
      } finally {
        fs.rmSync(folder, { recursive: true, force: true });
      }
      const table = lineTable(bytes);
      const code = codeOffset(bytes);
      // llvm-dwarfdump leaves out the lines of the code the link threw away (Unused,
      // whose address is a tombstone); so must the table.
      const expected = sequences
        .flat()
        .map(([address, line, name, ends]) => [address + code, ends ? 0 : line, ends ? null : name.split('/').pop()]);
      const got = table.offsets.map((offset, i) => [
        offset,
        table.places[i][1],
        table.places[i][1] ? table.files[table.places[i][0]].split('/').pop() : null,
      ]);
      const byOffset = (a, b) => a[0] - b[0] || a[1] - b[1];
      assert.deepEqual(got.slice().sort(byOffset), expected.slice().sort(byOffset));
      const lines = (name) =>
        [...new Set(got.filter((row) => row[2] === name).map((row) => row[1]))].sort((a, b) => a - b);
      assert.deepEqual(lines('twice.h'), [1, 2]);
      assert.ok(lines('unit.cpp').includes(kUnit.split('\n').indexOf('  int y = Twice(x);') + 1));
      assert.ok(!lines('unit.cpp').includes(3), "the thrown-away function's line is in the table");
    });
  }

// A module of one function, `() -> i32`, exported under NAMES, with a name
// section that names the module MODULE (if given) and the function.
const leb = lebBytes;
const text = (s) => [...leb(s.length), ...new TextEncoder().encode(s)];
const section = (id, body) => [id, ...leb(body.length), ...body];
function moduleOf(names, module) {
  const exports = [...leb(names.length), ...names.flatMap((name) => [...text(name), 0, 0])];
  const nameParts = [
    ...(module === undefined ? [] : section(0, text(module))),
    ...section(1, [1, 0, ...text('answer')]),
  ];
  return Uint8Array.from([
    ...[0, 0x61, 0x73, 0x6d, 1, 0, 0, 0],
    ...section(1, [1, 0x60, 0, 1, 0x7f]),
    ...section(3, [1, 0]),
    ...section(7, exports),
    ...section(10, [1, 4, 0, 0x41, 42, 0x0b]),
    ...section(0, [...text('name'), ...nameParts]),
  ]);
}
const exportNames = (bytes) => WebAssembly.Module.exports(new WebAssembly.Module(bytes)).map((e) => e.name);

test('exports main as the loader calls it, and drops the exports it has no use for', () => {
  const cases = [
    [
      ['__main_argc_argv', '__em_js__Hand'],
      ['__main_argc_argv', 'main'],
    ],
    [
      ['main', '__em_js__Hand', 'malloc'],
      ['main', 'malloc'],
    ],
    [['__main_argc_argv'], ['__main_argc_argv', 'main']],
  ];
  for (const [names, expected] of cases) {
    const bytes = withExports(moduleOf(names), { main: ['main', '__main_argc_argv'], drop: /^__em_js__/ });
    assert.deepEqual(exportNames(bytes), expected, names.join(' '));
    const instance = new WebAssembly.Instance(new WebAssembly.Module(bytes));
    assert.equal(instance.exports.main(), 42);
    // The code moves with the export section; its contents do not change.
    const before = moduleOf(names);
    assert.deepEqual(
      bytes.subarray(codeOffset(bytes), codeOffset(bytes) + 6),
      before.subarray(codeOffset(before), codeOffset(before) + 6),
    );
  }
  assert.equal(withExports(moduleOf(['start']), { main: ['main', '__main_argc_argv'], drop: /^__em_js__/ }), null);
});

test("takes the module's own name away, and keeps its functions' names", () => {
  const named = moduleOf(['main'], 'program.wasm');
  const plain = withoutModuleName(named);
  assert.equal(plain.length, named.length - section(0, text('program.wasm')).length);
  assert.deepEqual(plain, moduleOf(['main']));
  assert.deepEqual(withoutModuleName(plain), plain, 'a module with no name of its own changed');
  assert.deepEqual(exportNames(plain), ['main']);
});
