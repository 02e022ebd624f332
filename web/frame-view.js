// The frame view: a record of GL calls (the frame recorder's JSON, tools/frame)
// drawn as rows, the GL state after the selected row, and the framebuffer's
// picture after each clear and draw. The page's Frame panel and the desktop
// report (quilvane-frame's index.html, which inlines this file) both draw
// with it. No imports: the report has no bundler and no network.

// Rows are matched across frames by the learner's line and the call's text.
export function rowKey(row) {
  const line = row.callers.length ? row.callers[0] : row.place;
  return line.file + ':' + line.line + ' ' + row.call;
}

export function placeText(place) {
  return place.file + ':' + place.line;
}

function cellValue(row, key) {
  const cell = row.state.find(([name]) => name === key);
  return cell ? cell[1] : undefined;
}

// "vec4 (0, 0.3, 0.8, 1)" -> ["0", "0.3", "0.8", "1"]: the values of a cell, to name which of them differ.
function values(text) {
  const list = /\(([^)]*)\)/.exec(text || '');
  return list ? list[1].split(', ') : [text];
}

// Rows of `a` and `b` paired in order, by their keys (a longest common subsequence).
function align(a, b) {
  const n = a.length, m = b.length;
  const longest = Array.from({ length: n + 1 }, () => new Array(m + 1).fill(0));
  for (let i = n - 1; i >= 0; --i) {
    for (let j = m - 1; j >= 0; --j) {
      longest[i][j] = rowKey(a[i]) === rowKey(b[j]) ? longest[i + 1][j + 1] + 1
        : Math.max(longest[i + 1][j], longest[i][j + 1]);
    }
  }
  const pairs = [];
  let i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && rowKey(a[i]) === rowKey(b[j])) pairs.push([a[i++], b[j++]]);
    else if (j >= m || (i < n && longest[i + 1][j] >= longest[i][j + 1])) pairs.push([a[i++], null]);
    else pairs.push([null, b[j++]]);
  }
  return pairs;
}

// Where two sections' calls differ: the rows only one has, and for each pair
// of rows the cells whose values differ after the call, among those the call
// changed in either section (a difference carried in from before the section,
// such as what the set-up left bound, is not the calls'), and the pictures.
export function compareSections(a, b) {
  const pairs = align(a.rows, b.rows);
  const onlyA = pairs.filter(([x, y]) => x && !y).map(([x]) => x);
  const onlyB = pairs.filter(([x, y]) => !x && y).map(([, y]) => y);
  const cells = [], pictures = [];
  for (const [x, y] of pairs) {
    if (!x || !y) continue;
    for (const key of new Set([...x.changed, ...y.changed])) {
      const before = cellValue(x, key), after = cellValue(y, key);
      if (before === after) continue;
      const va = values(before), vb = values(after);
      const which = va.length === vb.length ? va.map((v, i) => (v === vb[i] ? -1 : i)).filter((i) => i >= 0) : [];
      cells.push({ key, row: y, before, after, components: which });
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
    said.push(`${b.name} against ${a.name}: ${rows} from the same lines` +
              (comparison.onlyA.length ? `; only in ${a.name}: ${comparison.onlyA.map((r) => r.call).join(', ')}` : '') +
              (comparison.onlyB.length ? `; only in ${b.name}: ${comparison.onlyB.map((r) => r.call).join(', ')}` : '') +
              '.');
  }
  const differences = [];
  const byKey = new Map();
  for (const cell of comparison.cells) {
    if (!byKey.has(cell.key)) byKey.set(cell.key, []);
    byKey.get(cell.key).push(cell);
  }
  for (const [key, list] of byKey) {
    const components = [...new Set(list.flatMap((c) => c.components))].sort();
    const part = components.length && components.length < values(list[0].after || list[0].before).length
      ? ` (its ${components.map((i) => kComponentNames[i] || `value ${i + 1}`).join(' and ')} value only)` : '';
    const where = list.map((c) => `after ${c.row.call} at ${placeText(c.row.callers[0] || c.row.place)}: ` +
                                  `${c.before ?? 'none'} in ${a.name}, ${c.after ?? 'none'} in ${b.name}`);
    differences.push(`${key}${part}, ${where.join('; ')}`);
  }
  for (const row of comparison.pictures)
    differences.push(`the picture after ${row.call} at ${placeText(row.callers[0] || row.place)}`);
  if (!differences.length) said.push('What each call changed, and every picture, is the same in both.');
  else said.push(`What differs is only: ${differences.join('; and ')}.`);
  return said.join(' ');
}

export const kFrameViewStyle = `
.frame-view { font: 14px/1.4 sans-serif; }
.frame-view h3 { font-size: 15px; margin: 12px 0 4px; }
.frame-view .frame-body { display: flex; flex-wrap: wrap; gap: 16px; align-items: flex-start; }
.frame-view .frame-rows { flex: 1 1 420px; min-width: 0; }
.frame-view .frame-detail { flex: 1 1 420px; min-width: 0; position: sticky; top: 0; max-height: 100vh; overflow-y: auto; }
.frame-view ol { margin: 0; padding-left: 2.5em; }
.frame-view li { margin: 1px 0; }
.frame-view button.frame-row, .frame-view button.frame-link { font: 13px monospace; text-align: left; background: none; color: inherit;
  border: 1px solid transparent; padding: 1px 4px; cursor: pointer; max-width: 100%; overflow-wrap: anywhere; }
.frame-view button.frame-row:hover { border-color: #666; }
.frame-view button.frame-link { border-color: #666; }
.frame-view button:focus-visible { outline: 2px solid #9cdcfe; }
.frame-view button.frame-row[aria-pressed="true"] { border-color: #9cdcfe; background: rgba(156, 220, 254, 0.12); }
.frame-view .frame-place { color: #888; font: 12px monospace; }
.frame-view .frame-error { color: #f48771; }
.frame-view table { border-collapse: collapse; margin: 4px 0 8px; font: 12px monospace; }
.frame-view caption { text-align: left; font-weight: bold; }
.frame-view th, .frame-view td { border: 1px solid #555; padding: 2px 6px; text-align: left; vertical-align: top;
  white-space: pre-wrap; }
.frame-view td.changed { background: rgba(220, 180, 60, 0.25); font-weight: bold; }
.frame-view td.changed::before { content: "● "; }
.frame-view img { display: block; max-width: 100%; width: 320px; border: 1px solid #555; margin: 4px 0; }
.frame-view .frame-compare { max-width: 70em; }
.frame-view .unseen { position: absolute; width: 1px; height: 1px; overflow: hidden; clip-path: inset(50%); }
`;

function element(document, tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (name === 'className') node.className = value;
    else node.setAttribute(name, value);
  }
  for (const child of children) node.append(child);
  return node;
}

// The state's cells as tables: the "a" and "a/b" cells in one, by their keys;
// the "a/b/c" cells of each "a" as a table of b by c (the attributes, the programs).
function stateTables(document, row, onUniform) {
  const cell = (c, text) => {
    const changed = c && row.changed.includes(c.key);
    const td = element(document, 'td', changed ? { className: 'changed' } : {}, text);
    if (changed) td.append(element(document, 'span', { className: 'unseen' }, ' (changed)'));
    return td;
  };
  const cells = row.state.map(([key, value]) => ({ key, parts: key.split('/'), value }));
  const plain = element(document, 'table');
  for (const c of cells.filter((x) => x.parts.length < 3)) {
    const value = cell(c, c.value);
    const uniform = /^uniform (\w+)$/.exec(c.parts[1] || '');
    if (uniform && onUniform) {
      const button = element(document, 'button', { type: 'button', className: 'frame-link' }, 'its declaration');
      button.addEventListener('click', () => onUniform(uniform[1]));
      value.append(' ', button);
    }
    plain.append(element(document, 'tr', {}, element(document, 'th', { scope: 'row' }, c.key), value));
  }
  const tables = [plain];
  const grids = new Map();
  for (const c of cells.filter((x) => x.parts.length === 3)) {
    if (!grids.has(c.parts[0])) grids.set(c.parts[0], []);
    grids.get(c.parts[0]).push(c);
  }
  for (const [group, grid] of grids) {
    const rowsOf = [...new Set(grid.map((c) => c.parts[1]))];
    const columns = [...new Set(grid.map((c) => c.parts[2]))];
    const table = element(document, 'table', {}, element(document, 'caption', {}, group));
    table.append(element(document, 'tr', {}, element(document, 'td', {}, ''),
                         ...columns.map((name) => element(document, 'th', { scope: 'col' }, name))));
    for (const name of rowsOf) {
      table.append(element(document, 'tr', {}, element(document, 'th', { scope: 'row' }, name),
                           ...columns.map((column) => {
                             const c = grid.find((g) => g.parts[1] === name && g.parts[2] === column);
                             return cell(c, c ? c.value : '');
                           })));
    }
    tables.push(table);
  }
  return tables;
}

function detail(document, section, index, options) {
  const row = section.rows[index];
  const parts = [element(document, 'h3', {}, `${section.name} #${index + 1}: ${row.call}`)];
  const where = `at ${placeText(row.place)}, in ${row.function}` +
    (row.callers.length ? `, called from ${row.callers.slice().reverse().map(placeText).join(', from ')}` : '');
  parts.push(element(document, 'p', {}, where));
  if (row.error)
    parts.push(element(document, 'p', { className: 'frame-error' }, `GL error ${row.error} ${row.errorName}`));
  if (row.picture)
    parts.push(element(document, 'img', { src: row.picture, alt: `The framebuffer after ${row.call}` }));
  parts.push(element(document, 'p', {}, 'The GL state after this call (● marks what it changed):'));
  parts.push(...stateTables(document, row, options.onUniform));
  return parts;
}

// Draws `record` into `root`. options.onRow(row) is told of each row chosen;
// options.onUniform(name), when given, puts a way to each uniform's declaration
// beside its value.
export function showRecord(root, record, options = {}) {
  const document = root.ownerDocument;
  if (!document.getElementById('frame-view-style'))
    document.head.append(element(document, 'style', { id: 'frame-view-style' }, kFrameViewStyle));
  const view = element(document, 'div', { className: 'frame-view' });
  view.append(element(document, 'p', {}, `GL: ${record.glVersion}`));
  const frames = record.sections.filter((s) => s.frame !== undefined);
  if (frames.length >= 2) {
    const [a, b] = frames.slice(-2);
    view.append(element(document, 'h3', {}, `${b.name} against ${a.name}`),
                element(document, 'p', { className: 'frame-compare' }, comparisonWords(a, b, compareSections(a, b))));
  }
  const rows = element(document, 'div', { className: 'frame-rows' });
  const pane = element(document, 'div', { className: 'frame-detail', 'aria-live': 'polite' });
  const buttons = [];
  let pressed = null;
  const choose = (button, section, index) => {
    if (pressed) pressed.setAttribute('aria-pressed', 'false');
    pressed = button;
    button.setAttribute('aria-pressed', 'true');
    pane.replaceChildren(...detail(document, section, index, options));
    if (options.onRow) options.onRow(section.rows[index]);
  };
  for (const section of record.sections) {
    rows.append(element(document, 'h3', {}, `${section.name} (${section.rows.length} calls)`));
    const list = element(document, 'ol');
    section.rows.forEach((row, index) => {
      const button = element(document, 'button', { type: 'button', className: 'frame-row', 'aria-pressed': 'false' },
                             row.call);
      button.addEventListener('click', () => choose(button, section, index));
      buttons.push(button);
      const line = row.callers.length ? row.callers[0] : row.place;
      const item = element(document, 'li', {}, button, ' ', element(document, 'span', { className: 'frame-place' },
                                                                  placeText(line)));
      if (row.error) item.append(' ', element(document, 'span', { className: 'frame-error' }, row.errorName || row.error));
      list.append(item);
    });
    rows.append(list);
  }
  // Up and Down move between the rows, as in a list.
  rows.addEventListener('keydown', (event) => {
    const at = buttons.indexOf(document.activeElement);
    if (at < 0 || (event.key !== 'ArrowDown' && event.key !== 'ArrowUp')) return;
    const next = buttons[at + (event.key === 'ArrowDown' ? 1 : -1)];
    if (next) {
      event.preventDefault();
      next.focus();
      next.click();
    }
  });
  view.append(element(document, 'div', { className: 'frame-body' }, rows, pane));
  root.replaceChildren(view);
  if (buttons.length) buttons[0].click();
  return view;
}
