// What the page's C++ build and the web build share: the files a visitor
// edits, how a unit reaches its headers (what is precompiled for it, and when
// that may be used), and the one file (sysroot.pack) that
// carries the compiler's inputs: a little-endian 32-bit length, that many bytes
// of JSON (each file's name, offset and size, and the build's flags), then the
// files' bytes one after another.

// The files a visitor edits in the page; the program's other units come built.
export const kEditable = ['src/Scene.h', 'src/Main.cpp'];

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

// Headers the page's program cannot run, though they compile: it has one
// thread (its WebAssembly build has no threads), where the desktop runs these.
export const kUnrunnableHeaders = [
  'barrier',
  'condition_variable',
  'future',
  'latch',
  'semaphore',
  'shared_mutex',
  'stop_token',
  'thread',
];

// How UNIT reaches its headers, in the order the preprocessor does, each of
// src/ once (they are #pragma once): READ(name) gives a file of src/ ('src/X.h')
// or null. Returns the steps: { header: 'vector', by, line } for each system
// header, { enter: 'src/X.h', by, line } for each file of src/ it enters, and
// { code: file } at each file's first line that is not a directive, a
// comment or blank. (#if is not followed: every branch counts.)
export function includeSteps(unit, read) {
  const steps = [];
  const entered = new Set();
  const walk = (name) => {
    entered.add(name);
    let inComment = false;
    let coded = false;
    read(name)
      .split('\n')
      .forEach((raw, index) => {
        let line = raw;
        if (inComment) {
          const end = line.indexOf('*/');
          if (end < 0) return;
          line = line.slice(end + 2);
          inComment = false;
        }
        line = line.replace(/\/\*.*?\*\//g, ' ').replace(/\/\/.*$/, '');
        const open = line.indexOf('/*');
        if (open >= 0) {
          line = line.slice(0, open);
          inComment = true;
        }
        const text = line.trim();
        if (!text) return;
        const include = /^#\s*include\s*([<"])([^>"]+)[>"]/.exec(text);
        if (include && include[1] === '<') {
          steps.push({ header: include[2], by: name, line: index + 1 });
        } else if (include) {
          const file = 'src/' + include[2];
          if (read(file) === null) {
            steps.push({ header: include[2], by: name, line: index + 1 });
          } else if (!entered.has(file)) {
            steps.push({ enter: file, by: name, line: index + 1 });
            walk(file);
          }
        } else if (!text.startsWith('#') && !coded) {
          coded = true;
          steps.push({ code: name });
        }
      });
  };
  walk(unit);
  return steps;
}

// Whether a unit may be compiled with the precompiled header, whose headers
// (PCH) then come before its first line, without taking what the desktop's
// compiler would refuse: that each changed file's code comes after them all.
// A changed header whose code comes earlier (src/Scene.h, before Shader.h's
// <string>) is checked on its own instead, as the desktop sees it there: CHECKS
// holds a unit for each, the includes before it and then it. STEPS: the unit's
// includeSteps; CHANGED: the files the visitor changed.
export function precompiledPlan(steps, changed, pch) {
  const unit = steps.length ? (steps[0].by ?? steps[0].code) : null;
  const seen = new Set();
  const before = [];
  let unitCoded = false;
  const plan = { usePch: true, checks: [] };
  for (const step of steps) {
    if (step.header) seen.add(step.header);
    if (step.code === unit) unitCoded = true;
    if (step.code && changed.includes(step.code) && !pch.every((header) => seen.has(header))) {
      if (step.code === unit || unitCoded) return { usePch: false, checks: [] };
      const entry = before.findIndex((s) => s.enter === step.code);
      const lines = before
        .slice(0, entry)
        .filter((s) => s.header || s.enter)
        .map((s) => (s.header ? '#include <' + s.header + '>' : '#include "' + s.enter + '"'));
      plan.checks.push({ file: step.code, text: [...lines, '#include "' + step.code + '"', ''].join('\n') });
    }
    before.push(step);
  }
  return plan;
}

// The system headers SRC's unit reaches, in order, each once: what the page
// precompiles (STEPS: its includeSteps).
export function reachedHeaders(steps) {
  return [...new Set(steps.filter((step) => step.header).map((step) => step.header))];
}
