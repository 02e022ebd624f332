// What the guide (tools/guide) reads of the README and holds its changes to,
// each on a small case where the answer is known: the changes' structure, the
// hunks' places, the ramp's numbers and the frame record's cells.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, test } from 'node:test';
import { frameClaims, misplacedHunks, rampProblems, readRampFacts, unsetClaims } from '../../tools/guide/claims.mjs';
import { firstChanges } from '../../tools/guide/readme.mjs';

const fence = '```';
const readmeFixture = `# Title

## Building

${fence}sh
./not-of-the-section.sh
${fence}

## Your first changes

Intro.

${fence}sh
./scripts/test.sh --preset fast
${fence}

### 1. One

${fence}diff
--- a/x
+++ b/x
${fence}

Its text, with \`step = 0.1\`.

| frame | red drawn |
|---|---|
| 10 | 1.0 |

${fence}cpp
int ignored;
${fence}

${fence}sh
echo part of the change
${fence}

**Fails:** \`plain\`, \`e2e-zink\` and \`pictures\`: the \`gl\` tests are not listed.
More of the same paragraph.

${fence}sh
./scripts/pictures.sh
${fence}

After the follow-up, no prose.

### 2. Two, without the line

${fence}diff
--- a/y
${fence}

**Fails** \`plain\` (no colon: not the line)

## Where to go next

### 3. Not a change
`;

describe("the README's first changes", () => {
  const { intro, changes } = firstChanges(readmeFixture);

  test("are the ### sections of their ## section, with the intro's blocks apart", () => {
    assert.deepEqual(intro, [{ kind: 'sh', text: './scripts/test.sh --preset fast\n' }]);
    assert.deepEqual(
      changes.map((c) => c.title),
      ['1. One', '2. Two, without the line'],
    );
  });

  test("split each change's diff and sh blocks at its **Fails:** line, which lists the leading names", () => {
    const [one] = changes;
    assert.deepEqual(one.change, [
      { kind: 'diff', text: '--- a/x\n+++ b/x\n' },
      { kind: 'sh', text: 'echo part of the change\n' },
    ]);
    assert.deepEqual(one.fails, ['plain', 'e2e-zink', 'pictures']);
    assert.deepEqual(one.then, [{ kind: 'sh', text: './scripts/pictures.sh\n' }]);
  });

  test("keep the change's prose as written, up to the line, without its blocks", () => {
    const [one] = changes;
    assert.equal(one.prose, 'Its text, with `step = 0.1`.\n\n| frame | red drawn |\n|---|---|\n| 10 | 1.0 |');
  });

  test('mark a change with no **Fails:** line', () => {
    assert.equal(changes[1].fails, null);
  });

  test('of this README: each names what fails and has a change to make', () => {
    const readme = firstChanges(readFileSync(new URL('../../README.md', import.meta.url), 'utf8'));
    assert.ok(readme.changes.length > 0);
    for (const change of readme.changes) {
      assert.ok(change.fails?.length > 0, `${change.title}: no tests named under **Fails:**`);
      assert.ok(change.change.length > 0, `${change.title}: no block to apply`);
    }
  });
});

describe("a diff's hunks", () => {
  const files = { 'src/a.h': ['one', 'two', 'three', 'four', 'five'] };
  const linesOf = (path) => files[path] ?? null;
  const diff = (header, ...lines) => ['--- a/src/a.h', '+++ b/src/a.h', header, ...lines].join('\n');

  const cases = [
    ['at the lines they name', diff('@@ -2,2 +2,3 @@', ' two', '+new', '-three', '+THREE'), []],
    ['added at the top', diff('@@ -1,1 +1,2 @@', '+zero', ' one'), []],
    [
      'one line off',
      diff('@@ -3,2 +3,2 @@', ' two', '-three', '+THREE'),
      ['src/a.h, hunk @@ -3,2 +3,2 @@: line 3 is "three", not "two"'],
    ],
    [
      'in a file that is not there',
      ['--- a/gone.h', '+++ b/gone.h', '@@ -1 +1 @@', '-x', '+y'].join('\n'),
      ['gone.h, hunk @@ -1 +1 @@: line 1 is "", not "x"'],
    ],
    [
      'the second off, the first not',
      [diff('@@ -1,1 +1,1 @@', '-one', '+ONE'), '@@ -5,1 +5,1 @@', '-four', '+FOUR'].join('\n'),
      ['src/a.h, hunk @@ -5,1 +5,1 @@: line 5 is "five", not "four"'],
    ],
  ];
  for (const [name, text, expected] of cases) {
    test(`are checked where they say they are: ${name}`, () =>
      assert.deepEqual(misplacedHunks(text, linesOf), expected));
  }
});

describe("the ramp's numbers in a change's text", () => {
  const facts = readRampFacts('step 0.1\ncycle 22\nframe 10 1.00000012\nframe 20 1.49e-08\nframe 21 -0.0999999866\n');
  const table =
    '| frame | red drawn | |\n|---|---|---|\n| 10 | 1.0000001 | above 1 |\n| 21 | -0.0999999866 | below 0 |';

  const cases = [
    ['hold as the model has them', `${table}\nA cycle is 22 frames; the step turns to -0.1 at frame 10.`, []],
    ['hold to the digits written', '| 10 | 1.0 | |\n| 20 | 0.0000000149 | |', []],
    [
      'a wrong red',
      '| 10 | 1.1 | |',
      [
        'the README says frame 10 draws 1.1; the model: 1.00000012',
        "the README states 1.1, which is none of the model's numbers",
      ],
    ],
    [
      "a frame past the model's",
      '| 99 | 0.5 | |',
      [
        'the README names frame 99, past the frames the model was asked for',
        "the README states 0.5, which is none of the model's numbers",
      ],
    ],
    [
      'a wrong cycle',
      'A cycle is 20 frames.',
      [
        'the README says: cycle is 20 frames; the model: 22',
        "the README states 20, which is none of the model's numbers",
      ],
    ],
    // A frame's red counts only for a frame the table names, and only written with its decimals.
    ['a stray number', 'It takes 7 frames.', ["the README states 7, which is none of the model's numbers"]],
  ];
  for (const [name, prose, expected] of cases) {
    test(name, () => assert.deepEqual(rampProblems(prose, facts), expected));
  }
});

describe("what a change's text says the frame record shows", () => {
  const attribute = { size: 3, stride: 20, offset: 0 };
  const row = (changes, state) => ({ n: 1, call: 'glVertexAttribPointer', changes, state });
  const record = {
    sections: [
      {
        name: 'set-up',
        rows: [
          row([{ path: 'vertexArrays/1/attributes/1/size', how: 'set' }], {
            vertexArrays: { 1: { attributes: { 1: attribute } } },
          }),
          row([{ path: 'viewport', how: 'shown' }], { viewport: [0, 0, 640, 480] }),
        ],
      },
    ],
  };
  const claims = frameClaims(
    'sets `vertexArrays/1/attributes/1/size = 3`, `vertexArrays/1/attributes/1/stride = 20`, ' +
      '`viewport = [0, 0, 640, 480]` and `vertexArrays/1/attributes/1/size = 4`; not `u_Color = 1`',
  );

  test('is each backticked state cell with its value', () => {
    assert.deepEqual(
      claims.map(({ path, value }) => `${path} = ${value}`),
      [
        'vertexArrays/1/attributes/1/size = 3',
        'vertexArrays/1/attributes/1/stride = 20',
        'viewport = [0, 0, 640, 480]',
        'vertexArrays/1/attributes/1/size = 4',
      ],
    );
  });

  test('holds only where a row sets that cell to that value', () => {
    // The stride holds 20 but no row sets it; the viewport is only shown; size is 3, not 4.
    assert.deepEqual(
      unsetClaims(claims, record).map(({ path, value }) => `${path} = ${value}`),
      [
        'vertexArrays/1/attributes/1/stride = 20',
        'viewport = [0, 0, 640, 480]',
        'vertexArrays/1/attributes/1/size = 4',
      ],
    );
  });
});
