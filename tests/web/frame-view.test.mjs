// The page's printer of the rows (web/frame-record.js) gives each call of the
// shared cases the text the C++ printer gives it (tests/FrameRecordTest.cpp
// holds that one to the same file), so that the two cannot drift apart; and
// the records the desktop's recorder writes hold to the committed schema.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { callText } from '../../web/frame-record.js';
import { schemaFaults } from './record-schema.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.join(here, '../..');
const { cases } = JSON.parse(fs.readFileSync(path.join(here, '../support/printed-calls.json'), 'utf8'));

test('prints each shared case as the C++ printer does', () => {
  assert.ok(cases.length > 0);
  for (const { row, text } of cases) assert.equal(callText(row), text, JSON.stringify(row));
});

test("holds each shared case's values to the schema", () => {
  for (const { row } of cases)
    for (const value of [...row.arguments, ...(row.result ? [row.result] : [])])
      assert.equal(schemaFaults(value, { value: true }), '', JSON.stringify(value));
});

// A recorder's program run in a folder of its own, with the shipped res/: its record.json.
function recordOf(program, ...args) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quilvane-schema-'));
  try {
    fs.cpSync(path.join(root, 'res'), path.join(folder, 'res'), { recursive: true });
    const run = spawnSync(path.resolve(program), args, {
      cwd: folder,
      env: { ...process.env, QUILVANE_FRAME_DIR: 'frame' },
      encoding: 'utf8',
      timeout: 60000,
    });
    assert.equal(run.status, 0, path.basename(program) + ': ' + run.stdout + run.stderr);
    return JSON.parse(fs.readFileSync(path.join(folder, 'frame', 'record.json'), 'utf8'));
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

const programs = {
  'the shipped scene': [process.env.QUILVANE_FRAME_PROGRAM],
  // An error, the driver's words and problems on its rows.
  'glUniform1f on the vec4': [process.env.QUILVANE_PLANTED_PROGRAM, 'glUniform1f on the vec4'],
};
for (const [name, [program, ...args]] of Object.entries(programs)) {
  const missing = !program ? 'no recorder program (the frame recorder is not built)' : false;
  test(
    `writes a record the schema holds: ${name}`,
    { skip: missing && process.env.CI !== 'true' ? missing : false },
    () => {
      assert.ok(!missing, missing + ', and CI must run every test');
      const record = recordOf(program, ...args);
      assert.equal(schemaFaults(record), '');
      assert.ok(record.sections.some((s) => s.rows.some((r) => r.does === 'draws' && r.picture && r.reads)));
    },
  );
}

test('refuses a record that drifted from the schema', () => {
  const row = { n: 1, call: 'glClear', does: 'clears', arguments: [], stack: [] };
  const record = (rows) => ({
    schema: 'quilvane-frame-record/3',
    glVersion: '',
    sections: [{ name: 'frame 0', frame: 0, rows }],
  });
  assert.equal(schemaFaults(record([row])), '');
  for (const drifted of [
    { ...row, colour: 'red' },
    { ...row, does: 'paints' },
    { ...row, arguments: [{ name: 'mask', type: 'bitfield', value: 0 }] },
    { ...row, problems: [] },
  ])
    assert.notEqual(schemaFaults(record([drifted])), '', JSON.stringify(drifted));
  assert.notEqual(schemaFaults({ ...record([row]), schema: 'quilvane-frame-record/2' }), '');
});
