// What the watch (tools/watch) makes of a save's paths: which matter and
// whether they need a build, and its words for them. The watch itself, as a
// learner uses it, is the watch kind (tests/watch/watch.sh).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { kindOf, sayChanges, whatChanged } from '../../tools/watch/changes.mjs';

// A tree where these files are, and these are tracked by git (a deleted one still is).
const onDisk = new Set([
  'res/shaders/Basic.shader',
  'src/Scene.h',
  'src/Main.cpp',
  'src/deep/Part.cpp',
  'platform/posix/StandardDescriptors.cpp',
  'CMakeLists.txt',
  'CMakePresets.json',
  'cmake/mingw-w64-x86_64.cmake',
  'tools/frame/CMakeLists.txt',
  'README.md',
  'src/notes.txt',
  'src/.Scene.h.swp',
  'src/Scene.h~',
  'src/4913',
  'src/#Scene.h#',
]);
const trackedOnly = new Set(['src/Gone.cpp', 'res/shaders/Old.shader']);
const facts = { exists: (path) => onDisk.has(path), tracked: (path) => onDisk.has(path) || trackedOnly.has(path) };

describe('a saved path', () => {
  const cases = [
    ['res/shaders/Basic.shader', 'res'],
    ['src/Scene.h', 'build'],
    ['src/deep/Part.cpp', 'build'],
    ['platform/posix/StandardDescriptors.cpp', 'build'],
    ['CMakeLists.txt', 'build'],
    ['CMakePresets.json', 'build'],
    ['cmake/mingw-w64-x86_64.cmake', 'build'],
    ['tools/frame/CMakeLists.txt', 'build'],
    // Deleted, but the tree had them: the program must follow.
    ['src/Gone.cpp', 'build'],
    ['res/shaders/Old.shader', 'res'],
    // Not what the program is made of.
    ['README.md', null],
    ['src/notes.txt', null],
    // An editor's own files, and one gone again before it was looked at.
    ['src/.Scene.h.swp', null],
    ['src/Scene.h~', null],
    ['src/4913', null],
    ['src/#Scene.h#', null],
    ['src/Scratch.cpp', null],
  ];
  for (const [path, kind] of cases) {
    test(`${path} is ${kind ?? 'nothing to act on'}`, () => assert.equal(kindOf(path, facts), kind));
  }
});

describe('one save of several paths', () => {
  test('acts on each path that matters once, and builds when any needs it', () => {
    assert.deepEqual(
      whatChanged(['src/.Scene.h.swp', 'res/shaders/Basic.shader', 'src/Scene.h', 'res/shaders/Basic.shader'], facts),
      { changed: ['res/shaders/Basic.shader', 'src/Scene.h'], rebuild: true },
    );
    assert.deepEqual(whatChanged(['res/shaders/Basic.shader'], facts), {
      changed: ['res/shaders/Basic.shader'],
      rebuild: false,
    });
    assert.deepEqual(whatChanged(['README.md', 'src/Scene.h~'], facts), { changed: [], rebuild: false });
  });

  test('is said in a few words: the first three saved, then those deleted', () => {
    assert.equal(sayChanges(['src/Scene.h'], facts.exists), 'src/Scene.h saved');
    assert.equal(
      sayChanges(
        ['src/Scene.h', 'src/Gone.cpp', 'src/Main.cpp', 'CMakeLists.txt', 'res/shaders/Basic.shader'],
        facts.exists,
      ),
      'src/Scene.h src/Main.cpp CMakeLists.txt and 1 more saved, src/Gone.cpp deleted',
    );
  });
});
