// What the page makes of Clang's words on a visitor's C++ (web/cxx-diagnostics.mjs):
// the marks, fatal errors among them, and the status's one sentence, whose
// counts are right and whose errors that follow from the visitor's own say so.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { compileFailure, diagnosticsOf } from '../../web/cxx-diagnostics.mjs';

const said = [
  'In file included from src/Main.cpp:4:',
  "src/Scene.h:12:5: error: unknown type name 'stray'",
  '   12 |     stray',
  '      |     ^',
  "src/Main.cpp:70:25: error: no member named 'kRedStep' in namespace 'Scene'",
  "src/Main.cpp:3:10: fatal error: 'nothere' file not found",
  "src/Main.cpp:80:9: warning: unused variable 'spare' [-Wunused-variable]",
  'src/Shader.h:9:7: note: candidate function not viable',
  "./src/Scene.h:8:13: error: no template named 'vector' in namespace 'std'",
  "/sysroot/include/c++/v1/vector:400:5: error: a header's own line",
  '2 errors generated.',
].join('\n');

test("reads each of Clang's diagnostics of src/, a fatal error as an error, a path from the top as the file's", () => {
  assert.deepEqual(
    diagnosticsOf(said).map((d) => [d.file, d.line, d.column, d.severity]),
    [
      ['src/Scene.h', 12, 5, 'error'],
      ['src/Main.cpp', 70, 25, 'error'],
      ['src/Main.cpp', 3, 10, 'error'],
      ['src/Main.cpp', 80, 9, 'warning'],
      ['src/Shader.h', 9, 7, 'note'],
      ['src/Scene.h', 8, 13, 'error'],
    ],
  );
  assert.equal(diagnosticsOf(said)[2].message, "'nothere' file not found");
});

const error = (file, line, message = 'expected something') => ({ file, line, column: 1, severity: 'error', message });

test('says in one sentence why the C++ did not compile, with right counts', () => {
  const cases = [
    [
      [error('src/Scene.h', 3)],
      ['src/Scene.h'],
      'The C++ did not compile: 1 error in src/Scene.h (marked in the editor).',
    ],
    [
      [error('src/Scene.h', 3), error('src/Scene.h', 5), error('src/Main.cpp', 9)],
      ['src/Scene.h', 'src/Main.cpp'],
      'The C++ did not compile: 2 errors in src/Scene.h and 1 in src/Main.cpp (marked in the editor).',
    ],
    // A stray word in Scene.h, and what it does to the untouched Main.cpp.
    [
      [error('src/Scene.h', 3), error('src/Main.cpp', 70), error('src/Main.cpp', 71)],
      ['src/Scene.h'],
      'The C++ did not compile: 1 error in src/Scene.h, and 2 in src/Main.cpp that follow from it (marked in the editor).',
    ],
    // No error of the visitor's own file: none follows from one.
    [
      [error('src/Main.cpp', 70)],
      ['src/Scene.h'],
      'The C++ did not compile: 1 error in src/Main.cpp (marked in the editor).',
    ],
  ];
  for (const [diagnostics, changed, status] of cases) assert.equal(compileFailure(diagnostics, changed).status, status);
});

test('marks an error in an untouched file as following from the first of the visitor’s', () => {
  const { diagnostics } = compileFailure(
    [error('src/Scene.h', 3, "unknown type name 'stray'"), error('src/Main.cpp', 70, 'no member named kRedStep')],
    ['src/Scene.h'],
  );
  assert.deepEqual(
    diagnostics.map((d) => d.message),
    ["unknown type name 'stray'", 'follows from the error at src/Scene.h:3: no member named kRedStep'],
  );
});

test('gives what Clang said when no line of a file holds an error, never "an errors"', () => {
  const { status } = compileFailure([], ['src/Main.cpp'], 'clang++: error: unable to execute command\n');
  assert.equal(status, 'The C++ did not compile: clang++: error: unable to execute command');
});

test('says why a throw is refused, and only then', () => {
  const refused = compileFailure(
    [error('src/Main.cpp', 60, "cannot use 'throw' with exceptions disabled")],
    ['src/Main.cpp'],
  );
  assert.match(refused.status, /The page builds C\+\+ without exceptions/);
  assert.doesNotMatch(compileFailure([error('src/Main.cpp', 60)], ['src/Main.cpp']).status, /exceptions/);
});
