// The page's printer of the rows (web/frame-view.js) gives each call of the
// shared cases the text the C++ printer gives it (tests/FrameRecordTest.cpp
// holds that one to the same file), so that the two cannot drift apart.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { callText } from '../../web/frame-view.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const { cases } = JSON.parse(fs.readFileSync(path.join(here, '../support/printed-calls.json'), 'utf8'));

test('prints each shared case as the C++ printer does', () => {
  assert.ok(cases.length > 0);
  for (const { row, text } of cases) assert.equal(callText(row), text, JSON.stringify(row));
});
