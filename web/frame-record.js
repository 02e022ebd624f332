// The frame recorder's record (its JSON, described in docs/frame.md) read:
// each call's text, values and places, what a frame set against the one
// before it, and which of a draw's triangles cover a pixel. No DOM: the frame
// view (frame-view.js) draws with it, and node's tests read it alone.

export function placeText(place) {
  return place.file + ':' + place.line;
}

// The learner's line (the stack's outermost frame) and the wrapper's (its innermost).
export function learnersPlace(row) {
  return row.stack && row.stack.length ? row.stack[0] : null;
}
export function wrapperPlace(row) {
  return row.stack && row.stack.length ? row.stack[row.stack.length - 1] : null;
}

// The calls a learner reads: GL_CHECKED's own glGetError calls left out.
export function callRows(section) {
  return section.rows.filter((row) => !row.check);
}

// The shortest decimal that reads back as the same 32-bit float: 0.05, not 0.05000000074505806.
function floatText(value) {
  for (let digits = 6; digits <= 9; ++digits) {
    const text = String(Number(value.toPrecision(digits)));
    if (Math.fround(Number(text)) === Math.fround(value)) return text;
  }
  return String(value);
}

// Its first 40 characters, counted as Unicode code points (as the C++ printer counts them).
function quoted(text) {
  const characters = [...text];
  const shown = characters.slice(0, 40).join('');
  return JSON.stringify(shown) + (characters.length > 40 ? `... (${characters.length} characters)` : '');
}

export function listText(list) {
  if (list.length && typeof list[0] === 'object' && list[0] !== null) return `[${list.length} items]`;
  return (
    '[' +
    list.map((v) => (typeof v === 'number' && !Number.isInteger(v) ? floatText(v) : JSON.stringify(v))).join(', ') +
    ']'
  );
}

// A typed value (an argument or result) as a row shows it.
export function valueText(value) {
  const v = value.value;
  switch (value.type) {
    case 'enum':
      return value.enum || String(v);
    case 'bitfield':
      return value.bits.length ? value.bits.join(' | ') : '0';
    case 'float':
      return floatText(v);
    case 'boolean':
      return v ? 'GL_TRUE' : 'GL_FALSE';
    case 'string':
      return v === null ? 'NULL' : quoted(v);
    case 'objects':
    case 'ints':
    case 'floats':
      return v === null ? 'NULL' : listText(v);
    case 'bytes':
      return v === null ? 'NULL' : `${value.size} bytes`;
    case 'window':
      return 'window';
    default:
      return JSON.stringify(v);
  }
}

// A cell of the state, as the tables show it.
export function cellText(value) {
  if (Array.isArray(value)) return listText(value);
  if (typeof value === 'number' && !Number.isInteger(value)) return floatText(value);
  if (value === null || value === undefined) return '';
  return String(value);
}

export function callText(row) {
  const args = row.arguments.map((a) => `${a.name} = ${valueText(a)}`).join(', ');
  return `${row.call}(${args})` + (row.result ? ` = ${valueText(row.result)}` : '');
}

// Rows are matched across frames by the learner's line and the call.
export function rowKey(row) {
  const line = learnersPlace(row);
  return (line ? placeText(line) : '?') + ' ' + row.call;
}

function cellAt(state, path) {
  return path.split('/').reduce((at, key) => (at === undefined || at === null ? undefined : at[key]), state);
}

function setPaths(row) {
  return (row.changes || []).filter((c) => c.how === 'set').map((c) => c.path);
}

// Rows of `a` and `b` paired in order, by their keys (a longest common subsequence).
function align(a, b) {
  const n = a.length,
    m = b.length;
  const longest = Array.from({ length: n + 1 }, () => new Array(m + 1).fill(0));
  for (let i = n - 1; i >= 0; --i) {
    for (let j = m - 1; j >= 0; --j) {
      longest[i][j] =
        rowKey(a[i]) === rowKey(b[j]) ? longest[i + 1][j + 1] + 1 : Math.max(longest[i + 1][j], longest[i][j + 1]);
    }
  }
  const pairs = [];
  let i = 0,
    j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && rowKey(a[i]) === rowKey(b[j])) pairs.push([a[i++], b[j++]]);
    else if (j >= m || (i < n && longest[i + 1][j] >= longest[i][j + 1])) pairs.push([a[i++], null]);
    else pairs.push([null, b[j++]]);
  }
  return pairs;
}

// Where two sections' calls differ: the calls only one has, and for each pair
// the cells either call set whose values differ after it, and the pictures.
export function compareSections(a, b) {
  const pairs = align(callRows(a), callRows(b));
  const onlyA = pairs.filter(([x, y]) => x && !y).map(([x]) => x);
  const onlyB = pairs.filter(([x, y]) => !x && y).map(([, y]) => y);
  const cells = [],
    pictures = [];
  for (const [x, y] of pairs) {
    if (!x || !y) continue;
    for (const path of new Set([...setPaths(x), ...setPaths(y)])) {
      const before = cellAt(x.state, path),
        after = cellAt(y.state, path);
      if (JSON.stringify(before) === JSON.stringify(after)) continue;
      const components =
        Array.isArray(before) && Array.isArray(after) && before.length === after.length
          ? before.map((v, i) => (v === after[i] ? -1 : i)).filter((i) => i >= 0)
          : [];
      cells.push({ path, row: y, before, after, components });
    }
    if ((x.picture || '') !== (y.picture || '')) pictures.push(y);
  }
  return { matched: pairs.length - onlyA.length - onlyB.length, onlyA, onlyB, cells, pictures };
}

const kComponentNames = ['first', 'second', 'third', 'fourth'];

// The comparison in words.
export function comparisonWords(a, b, comparison) {
  const said = [];
  const rows = comparison.matched + ' calls';
  if (!comparison.onlyA.length && !comparison.onlyB.length) {
    said.push(`${b.name} against ${a.name}: the same ${rows}, from the same lines, in the same order.`);
  } else {
    said.push(
      `${b.name} against ${a.name}: ${rows} from the same lines` +
        (comparison.onlyA.length ? `; only in ${a.name}: ${comparison.onlyA.map((r) => r.call).join(', ')}` : '') +
        (comparison.onlyB.length ? `; only in ${b.name}: ${comparison.onlyB.map((r) => r.call).join(', ')}` : '') +
        '.',
    );
  }
  const differences = [];
  const byPath = new Map();
  for (const cell of comparison.cells) {
    if (!byPath.has(cell.path)) byPath.set(cell.path, []);
    byPath.get(cell.path).push(cell);
  }
  for (const [path, list] of byPath) {
    const components = [...new Set(list.flatMap((c) => c.components))].sort();
    const size = Array.isArray(list[0].after) ? list[0].after.length : 0;
    const part =
      components.length && components.length < size
        ? ` (its ${components.map((i) => kComponentNames[i] || `value ${i + 1}`).join(' and ')} value only)`
        : '';
    const where = list.map(
      (c) =>
        `after ${c.row.call} at ${placeText(learnersPlace(c.row))}: ` +
        `${cellText(c.before) || 'none'} in ${a.name}, ${cellText(c.after) || 'none'} in ${b.name}`,
    );
    differences.push(`${path}${part}, ${where.join('; ')}`);
  }
  for (const row of comparison.pictures)
    differences.push(`the picture after ${row.call} at ${placeText(learnersPlace(row))}`);
  if (!differences.length) said.push('What each call set, and every picture, is the same in both.');
  else said.push(`What differs is only: ${differences.join('; and ')}.`);
  return said.join(' ');
}

const kTriangleModes = {
  GL_TRIANGLES: (n) => Array.from({ length: Math.floor(n / 3) }, (_, i) => [3 * i, 3 * i + 1, 3 * i + 2]),
  GL_TRIANGLE_STRIP: (n) => Array.from({ length: Math.max(n - 2, 0) }, (_, i) => [i, i + 1, i + 2]),
  GL_TRIANGLE_FAN: (n) => Array.from({ length: Math.max(n - 2, 0) }, (_, i) => [0, i + 1, i + 2]),
};

// Whether a draw's triangles cover the centre of the pixel at `x`, `y` (GL's
// window coordinates, from the bottom left): 'covers', 'misses', or null where
// the captured positions cannot tell (none captured, not triangles, a vertex
// at or behind the eye, the centre on an edge).
export function coverage(row, x, y) {
  const reads = row.reads;
  const mode = row.arguments.find((a) => a.name === 'mode');
  const triangles = mode && kTriangleModes[mode.enum];
  if (!reads || !reads.positions || !triangles || !row.state) return null;
  if (reads.positions.some((p) => !(p[3] > 0))) return null;
  const [vx, vy, vw, vh] = row.state.viewport;
  const at = reads.positions.map(([px, py, , w]) => [vx + ((px / w + 1) * vw) / 2, vy + ((py / w + 1) * vh) / 2]);
  const cx = x + 0.5,
    cy = y + 0.5;
  let onEdge = false;
  for (const [a, b, c] of triangles(at.length)) {
    const side = (p, q) => (q[0] - p[0]) * (cy - p[1]) - (q[1] - p[1]) * (cx - p[0]);
    const sides = [side(at[a], at[b]), side(at[b], at[c]), side(at[c], at[a])];
    if (sides.every((d) => d > 0) || sides.every((d) => d < 0)) return { covers: true };
    if (sides.every((d) => d >= 0) || sides.every((d) => d <= 0)) onEdge = true;
  }
  return onEdge ? null : { covers: false, triangles: triangles(at.length).length };
}
