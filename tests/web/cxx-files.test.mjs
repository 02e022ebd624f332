// How the page's C++ build reaches a unit's headers (web/cxx-files.mjs), and
// when its precompiled headers may stand in for them: only where they hide no
// include that the desktop's compiler would miss.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { includeSteps, precompiledPlan, reachedHeaders } from '../../web/cxx-files.mjs';

const src = path.join(path.dirname(fileURLToPath(import.meta.url)), '../../src');
const shipped = (name) => {
  const file = path.join(src, name.slice('src/'.length));
  return name.startsWith('src/') && fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : null;
};
// src/ with EDITS in place of some files.
const withEdits = (edits) => (name) => (Object.hasOwn(edits, name) ? edits[name] : shipped(name));
const pch = reachedHeaders(includeSteps('src/Main.cpp', shipped));

test('reaches the headers as the preprocessor does: in order, each file of src/ once, comments left out', () => {
  const steps = includeSteps(
    'src/Main.cpp',
    withEdits({
      'src/Main.cpp':
        '// #include <thread>\n/* #include <future>\n */\n#include "Scene.h"\n#include "Scene.h"\n#include <vector> // why\nint main() {}\n',
      'src/Scene.h': '#pragma once\n#include <string>\nint kOne = 1;\n',
    }),
  );
  assert.deepEqual(steps, [
    { enter: 'src/Scene.h', by: 'src/Main.cpp', line: 4 },
    { header: 'string', by: 'src/Scene.h', line: 2 },
    { code: 'src/Scene.h' },
    { header: 'vector', by: 'src/Main.cpp', line: 6 },
    { code: 'src/Main.cpp' },
  ]);
  assert.ok(pch.includes('GL/glew.h') && pch.includes('iostream'), 'the shipped unit reaches no GL or iostream');
});

test('uses the precompiled headers only where they hide no missing include', () => {
  const main = shipped('src/Main.cpp');
  const cases = [
    ['nothing changed', {}, [], true, []],
    ['Main.cpp changed, its includes kept', { 'src/Main.cpp': main + '\n// mine\n' }, ['src/Main.cpp'], true, []],
    [
      'Main.cpp without <iostream>',
      { 'src/Main.cpp': main.replace('#include <iostream>', '') },
      ['src/Main.cpp'],
      false,
      [],
    ],
    // Scene.h's code comes before Shader.h's <string> and <vector>: it is checked where it stands.
    ['Scene.h changed', { 'src/Scene.h': shipped('src/Scene.h') + '\n' }, ['src/Scene.h'], true, ['src/Scene.h']],
    [
      'Scene.h changed after code of Main.cpp',
      { 'src/Main.cpp': 'int first;\n' + main, 'src/Scene.h': shipped('src/Scene.h') + '\n' },
      ['src/Scene.h', 'src/Main.cpp'],
      false,
      [],
    ],
  ];
  for (const [what, edits, changed, usePch, checked] of cases) {
    const plan = precompiledPlan(includeSteps('src/Main.cpp', withEdits(edits)), changed, pch);
    assert.equal(plan.usePch, usePch, what);
    assert.deepEqual(
      plan.checks.map((check) => check.file),
      checked,
      what,
    );
  }
});

test('checks a header with what comes before it in the unit, and nothing after', () => {
  const [check] = precompiledPlan(
    includeSteps('src/Main.cpp', withEdits({ 'src/Scene.h': '#pragma once\nint kOne = 1;\n' })),
    ['src/Scene.h'],
    pch,
  ).checks;
  const lines = check.text.trim().split('\n');
  assert.equal(lines.at(-1), '#include "src/Scene.h"');
  assert.ok(lines.includes('#include <GL/glew.h>'));
  assert.ok(!lines.some((line) => /Shader\.h|<string>|<vector>|<iostream>/.test(line)), check.text);
});
