// The frame view: a record of GL calls (the frame recorder's JSON, described
// in docs/frame.md) drawn as a list of calls, and for the chosen call its
// values, problems, the GL state after it, what a draw read, the framebuffer's
// picture and its source line, side by side. The page's Frame panel and the
// desktop report (quilvane-frame's index.html) both draw with it. What it
// shows of the record comes from frame-record.js; its stylesheet is
// frame-view.css, which the page around it puts in. The report, which opens
// from disk with no bundler and no network, holds all three
// (tools/frame/report.html.in).
import {
  callRows,
  callText,
  cellText,
  compareSections,
  comparisonWords,
  coverage,
  learnersPlace,
  listText,
  placeText,
  wrapperPlace,
} from './frame-record.js';

function element(document, tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (name === 'className') node.className = value;
    else node.setAttribute(name, value);
  }
  for (const child of children) node.append(child);
  return node;
}

// The state tables: the bindings; the program in use, its attributes,
// uniforms and stages; the bound vertex array's attributes; the buffers. A
// cell the call set is marked ●, one it brought into view ○.
function stateTables(document, row, onUniform) {
  const state = row.state;
  if (!state) return [element(document, 'p', {}, 'GL was not loaded yet: no state to read.')];
  const how = new Map((row.changes || []).map((c) => [c.path, c.how]));
  const td = (path, text) => {
    const mark = how.get(path);
    const cell = element(document, 'td', mark ? { className: mark } : {}, text);
    if (mark) cell.append(element(document, 'span', { className: 'unseen' }, ` (${mark})`));
    return cell;
  };
  const table = (caption, columns, lines) =>
    element(
      document,
      'table',
      {},
      element(document, 'caption', {}, caption),
      element(document, 'tr', {}, ...columns.map((c) => element(document, 'th', { scope: 'col' }, c))),
      ...lines.map((cells) => element(document, 'tr', {}, ...cells)),
    );
  const th = (text) => element(document, 'th', { scope: 'row' }, text);

  const tables = [
    table(
      'bindings',
      ['binding', 'value'],
      ['program', 'vertexArray', 'arrayBuffer', 'viewport', 'clearColor'].map((key) => [
        th(key),
        td(key, cellText(state[key])),
      ]),
    ),
  ];
  const programPath = `programs/${state.program}`;
  const program = state.programs[state.program];
  if (program) {
    tables.push(
      table(
        `program ${state.program}`,
        ['property', 'value'],
        [[th('linked'), td(`${programPath}/linked`, cellText(program.linked))]].concat(
          program.log ? [[th('link log'), td(`${programPath}/log`, program.log)]] : [],
        ),
      ),
    );
    tables.push(
      table(
        'its inputs (active attributes)',
        ['name', 'type', 'location'],
        Object.entries(program.attributes).map(([name, a]) => [
          th(name),
          td(`${programPath}/attributes/${name}/type`, cellText(a.type)),
          td(`${programPath}/attributes/${name}/location`, cellText(a.location)),
        ]),
      ),
    );
    tables.push(
      table(
        'its uniforms',
        ['name', 'type', 'location', 'value'],
        Object.entries(program.uniforms).map(([name, u]) => {
          const value = td(`${programPath}/uniforms/${name}/value`, cellText(u.value));
          if (onUniform) {
            const button = element(document, 'button', { type: 'button', className: 'frame-link' }, 'its declaration');
            button.addEventListener('click', () => onUniform(name));
            value.append(' ', button);
          }
          return [
            th(name),
            td(`${programPath}/uniforms/${name}/type`, cellText(u.type)),
            td(`${programPath}/uniforms/${name}/location`, cellText(u.location)),
            value,
          ];
        }),
      ),
    );
    for (const stage of program.stages) {
      tables.push(
        element(document, 'p', {}, `its ${stage.stage} stage (${stage.compiled ? 'compiled' : 'did not compile'}):`),
        element(document, 'pre', { className: 'frame-source' }, stage.source),
      );
    }
  }
  const arrayPath = `vertexArrays/${state.vertexArray}`;
  const array = state.vertexArrays[state.vertexArray];
  if (array) {
    const columns = ['enabled', 'size', 'type', 'normalized', 'stride', 'offset', 'buffer'];
    tables.push(
      table(
        `vertex array ${state.vertexArray}: element buffer ${array.elementBuffer}`,
        ['attribute', ...columns],
        Object.entries(array.attributes || {}).map(([index, a]) => [
          th(index),
          ...columns.map((c) => td(`${arrayPath}/attributes/${index}/${c}`, cellText(a[c]))),
        ]),
      ),
    );
  }
  tables.push(
    table(
      'buffers',
      ['buffer', 'bytes'],
      Object.entries(state.buffers).map(([name, b]) => [th(name), td(`buffers/${name}/bytes`, cellText(b.bytes))]),
    ),
  );
  return tables;
}

// What a draw read, as a mesh viewer shows it: a line a vertex drawn, with
// the vertex it is (its index), each enabled attribute's values, and the clip
// position the vertex stage gave it (captured for the draw), marked where it
// lies outside the clip volume.
function readsTables(document, reads, state) {
  const parts = [];
  if (reads.indices)
    parts.push(
      element(
        document,
        'p',
        {},
        `indices from element buffer ${reads.indices.buffer}: ` + listText(reads.indices.values),
      ),
    );
  const positions = reads.positions || [];
  const count = Math.max(positions.length, ...reads.vertices.map((fed) => fed.values.length), 0);
  if (!count) return parts;
  const program = state && state.programs[state.program];
  const inputName = (location) =>
    program
      ? Object.keys(program.attributes).find((name) => program.attributes[name].location === location)
      : undefined;
  const columns = ['drawn', 'vertex'].concat(
    reads.vertices.map((fed) => {
      const name = inputName(fed.attribute);
      return `attribute ${fed.attribute}${name ? ` (${name})` : ''}, buffer ${fed.buffer}`;
    }),
    positions.length ? ['gl_Position (clip x, y, z, w)', 'clip volume'] : [],
  );
  const outside = (reads.outside || []).filter(Boolean).length;
  const caption =
    'the vertex stage: its inputs and output per vertex drawn' +
    (positions.length
      ? outside
        ? ` (${outside} of ${positions.length} outside the clip volume)`
        : ''
      : '; its positions were not captured for this draw');
  const th = (text) => element(document, 'th', { scope: 'col' }, text);
  const lines = [];
  for (let i = 0; i < count; ++i) {
    const cells = [
      element(document, 'th', { scope: 'row' }, String(i)),
      element(document, 'td', {}, reads.indices ? String(reads.indices.values[i]) : ''),
      ...reads.vertices.map((fed) =>
        element(
          document,
          'td',
          {},
          fed.values[i] === undefined ? '' : fed.values[i] === null ? "past the buffer's end" : listText(fed.values[i]),
        ),
      ),
    ];
    if (positions.length) {
      const away = reads.outside && reads.outside[i];
      cells.push(
        element(document, 'td', {}, positions[i] ? listText(positions[i]) : ''),
        element(document, 'td', away ? { className: 'frame-outside' } : {}, away ? 'outside' : 'inside'),
      );
    }
    lines.push(element(document, 'tr', {}, ...cells));
  }
  parts.push(
    element(
      document,
      'table',
      { className: 'frame-mesh' },
      element(document, 'caption', {}, caption),
      element(document, 'tr', {}, ...columns.map(th)),
      ...lines,
    ),
  );
  return parts;
}

// The row's source line, from the sources the record carries (the desktop
// report's), a few lines either side.
function sourceLines(document, sources, place) {
  const text = sources && sources[place.file];
  if (text === undefined) return [];
  const lines = text.split('\n');
  const from = Math.max(place.line - 3, 1),
    to = Math.min(place.line + 2, lines.length);
  const pre = element(document, 'pre', { className: 'frame-source' });
  for (let n = from; n <= to; ++n) {
    const line = `${String(n).padStart(4)}  ${lines[n - 1]}\n`;
    pre.append(n === place.line ? element(document, 'mark', {}, line) : line);
  }
  return [element(document, 'p', {}, placeText(place) + ':'), pre];
}

// Pixel history: one pixel's colour in each picture of a section, read from
// the pictures themselves, so that the calls that changed it are named, and of
// the draws that did not, why not, from what the draw reads.
const decoded = new WeakMap();
function pictureOf(document, row) {
  if (!decoded.has(row)) {
    decoded.set(
      row,
      new Promise((resolve, reject) => {
        const image = new document.defaultView.Image();
        image.onload = () => {
          const canvas = document.createElement('canvas');
          canvas.width = image.naturalWidth;
          canvas.height = image.naturalHeight;
          const context = canvas.getContext('2d', { willReadFrequently: true });
          context.drawImage(image, 0, 0);
          resolve({
            width: canvas.width,
            height: canvas.height,
            data: context.getImageData(0, 0, canvas.width, canvas.height).data,
          });
        };
        image.onerror = () => reject(new Error('the picture did not decode'));
        image.src = row.picture;
      }),
    );
  }
  return decoded.get(row);
}

const colourText = (c) => (c ? `${c[0]}, ${c[1]}, ${c[2]}` : 'not read');

// The history of the pixel at `x`, `y` (from the picture's top left) through
// `section`'s pictures: a line a call that made a picture.
export async function pixelHistory(document, section, x, y) {
  let before = null;
  const lines = [];
  for (const row of callRows(section)) {
    if (!row.picture) continue;
    const picture = await pictureOf(document, row);
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return [];
    const i = (y * picture.width + x) * 4;
    const after = [picture.data[i], picture.data[i + 1], picture.data[i + 2]];
    const place = learnersPlace(row);
    const call = `#${row.n} ${row.call}` + (place ? ` at ${placeText(place)}` : '');
    const changed = !before || after.some((v, k) => v !== before[k]);
    let words;
    if (changed) {
      words = `wrote it: ${colourText(before)} → ${colourText(after)}`;
    } else if (row.call === 'glClear') {
      words = `left it ${colourText(after)}: the clear colour is the colour it had`;
    } else {
      const lost = (row.problems || []).find((p) => p.reason.startsWith('changes no pixel'));
      const covered = coverage(row, x, picture.height - 1 - y);
      words =
        `left it ${colourText(after)}` +
        (lost
          ? `: it ${lost.reason}`
          : covered && !covered.covers
            ? `: none of its ${covered.triangles} triangles covers this pixel's centre`
            : covered
              ? ": a triangle of it covers this pixel's centre, so its fragment had the pixel's colour, or a" +
                ' step after the vertex stage (clipping, culling, the scissor box, depth, discard, blending or' +
                ' the colour mask) kept the colour'
              : '');
    }
    lines.push({ row, text: `${call} ${words}` });
    before = after;
  }
  return lines;
}

// The chosen call's picture, whose pixels can be chosen by a click or the
// arrow keys (Shift: 10 pixels at a time), with the chosen pixel's history.
function historyPicture(document, section, row, chosen) {
  const image = element(document, 'img', { src: row.picture, alt: `The framebuffer after ${row.call}` });
  const mark = element(document, 'span', { className: 'frame-pixel', hidden: '' });
  const holder = element(
    document,
    'div',
    {
      className: 'frame-picture',
      tabindex: '0',
      role: 'group',
      'aria-label': `The framebuffer after ${row.call}: choose a pixel by a click or the arrow keys to see its history`,
    },
    image,
    mark,
  );
  const history = element(document, 'div', { className: 'frame-history', 'aria-live': 'polite' });
  history.append(
    element(document, 'p', {}, 'Choose a pixel of the picture, by a click or by its arrow keys, for its history.'),
  );
  let asked = 0;
  const show = async () => {
    const { x, y } = chosen.pixel;
    const ask = ++asked;
    const width = image.naturalWidth || 1;
    const scale = image.clientWidth / width;
    mark.hidden = false;
    mark.style.left = `${x * scale}px`;
    mark.style.top = `${y * scale}px`;
    let lines;
    try {
      lines = await pixelHistory(document, section, x, y);
    } catch (error) {
      if (ask === asked) history.replaceChildren(element(document, 'p', {}, `No history: ${error.message}.`));
      return;
    }
    if (ask !== asked) return;
    history.replaceChildren(
      element(document, 'p', {}, `Pixel ${x}, ${y} (from the top left) in ${section.name}:`),
      element(
        document,
        'ul',
        {},
        ...lines.map((line) =>
          element(
            document,
            'li',
            line.row === row ? { className: 'frame-this' } : {},
            line.text + (line.row === row ? ' (this call)' : ''),
          ),
        ),
      ),
    );
  };
  const bound = (v, size) => Math.min(Math.max(v, 0), size - 1);
  image.addEventListener('click', (event) => {
    const scale = image.naturalWidth / image.clientWidth;
    chosen.pixel = {
      x: bound(Math.floor(event.offsetX * scale), image.naturalWidth),
      y: bound(Math.floor(event.offsetY * scale), image.naturalHeight),
    };
    holder.focus();
    show();
  });
  holder.addEventListener('keydown', (event) => {
    const step = event.shiftKey ? 10 : 1;
    const move = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] }[event.key];
    if (!move) return;
    event.preventDefault();
    const width = image.naturalWidth,
      height = image.naturalHeight;
    if (!width) return;
    const from = chosen.pixel || { x: Math.floor(width / 2) - move[0], y: Math.floor(height / 2) - move[1] };
    chosen.pixel = { x: bound(from.x + move[0], width), y: bound(from.y + move[1], height) };
    show();
  });
  if (chosen.pixel) {
    if (image.complete) show();
    else image.addEventListener('load', show, { once: true });
  }
  return [holder, history];
}

function detail(document, section, row, options, sources, chosen) {
  const parts = [
    element(document, 'h3', {}, `${section.name} #${row.n}: ${row.call}`),
    element(document, 'p', { className: 'frame-call' }, callText(row)),
  ];
  const wrapper = wrapperPlace(row),
    learner = learnersPlace(row);
  if (wrapper) {
    parts.push(
      element(
        document,
        'p',
        {},
        `at ${placeText(wrapper)}, in ${wrapper.function}` +
          (row.stack.length > 1
            ? `, called from ${row.stack.slice(0, -1).reverse().map(placeText).join(', from ')}`
            : ''),
      ),
    );
  }
  if (row.checked) parts.push(element(document, 'p', {}, `checked: GL_CHECKED(${row.checked.text})`));
  if (row.error) {
    parts.push(
      element(
        document,
        'p',
        { className: 'frame-error' },
        `GL error ${row.error.code} ${row.error.name}` +
          (row.driver ? `: the driver says ${row.driver.join('; ')}` : ''),
      ),
    );
  }
  for (const problem of row.problems || [])
    parts.push(element(document, 'p', { className: 'frame-problem' }, 'Problem: ' + problem.reason));
  if (row.reads) parts.push(...readsTables(document, row.reads, row.state));
  parts.push(element(document, 'p', {}, 'The GL state after this call (● set by it, ○ brought into view):'));
  parts.push(...stateTables(document, row, options.onUniform));
  const side = [];
  if (row.picture) side.push(...historyPicture(document, section, row, chosen));
  if (learner && learner !== wrapper) side.push(...sourceLines(document, sources, learner));
  if (wrapper) side.push(...sourceLines(document, sources, wrapper));
  return { parts, side };
}

// Draws `record` into `root`. options.onRow(row) is told of each row chosen;
// options.onUniform(name), when given, puts a way to each uniform's declaration
// beside its value; options.sidePane, an element of the caller's (the page's
// source viewer), goes under the chosen call's picture. The calls are one listbox: one Tab stop, Up and Down (and
// Home and End) move within it.
export function showRecord(root, record, options = {}) {
  const document = root.ownerDocument;
  const view = element(document, 'div', { className: 'frame-view' });
  view.append(element(document, 'p', {}, `GL: ${record.glVersion}`));
  const frames = record.sections.filter((s) => typeof s.frame === 'number');
  if (frames.length >= 2) {
    const [a, b] = frames.slice(-2);
    view.append(
      element(document, 'h3', {}, `${b.name} against ${a.name}`),
      element(document, 'p', { className: 'frame-compare' }, comparisonWords(a, b, compareSections(a, b))),
    );
  }
  const id = `frame-view-${document.querySelectorAll('.frame-view').length}`;
  const list = element(document, 'div', { role: 'listbox', tabindex: '0', 'aria-label': 'The calls, in order' });
  // Each scrolls on its own, so each is a Tab stop: a keyboard reaches all of it.
  const pane = element(document, 'div', {
    className: 'frame-detail',
    'aria-live': 'polite',
    tabindex: '0',
    role: 'region',
    'aria-label': 'The chosen call',
  });
  const side = element(document, 'div', {
    className: 'frame-side',
    tabindex: '0',
    role: 'region',
    'aria-label': 'Its picture and source',
  });
  const entries = [];
  // The pixel chosen for its history stays chosen from call to call.
  const pixel = { pixel: null };
  const choose = (at) => {
    const chosen = entries[at];
    if (!chosen) return;
    for (const o of entries) o.node.setAttribute('aria-selected', String(o === chosen));
    list.setAttribute('aria-activedescendant', chosen.node.id);
    chosen.node.scrollIntoView({ block: 'nearest' });
    const shown = detail(document, chosen.section, chosen.row, options, record.sources, pixel);
    pane.replaceChildren(...shown.parts);
    side.replaceChildren(...shown.side, ...(options.sidePane ? [options.sidePane] : []));
    if (options.onRow) options.onRow(chosen.row);
  };
  for (const section of record.sections) {
    const rows = callRows(section);
    const checks = section.rows.length - rows.length;
    const group = element(
      document,
      'div',
      { role: 'group', 'aria-label': section.name },
      element(
        document,
        'span',
        {},
        `${section.name}: ${rows.length} calls` +
          (checks ? `, and ${checks} glGetError calls of GL_CHECKED's own` : ''),
      ),
    );
    for (const row of rows) {
      const line = learnersPlace(row);
      const node = element(
        document,
        'div',
        { role: 'option', id: `${id}-${entries.length}`, 'aria-selected': 'false' },
        `#${row.n} ${callText(row)} `,
        element(document, 'span', { className: 'frame-place' }, line ? placeText(line) : ''),
      );
      if (row.error) node.append(' ', element(document, 'span', { className: 'frame-error' }, row.error.name));
      if (row.problems) node.append(' ', element(document, 'span', { className: 'frame-problem' }, '⚠ problem'));
      const at = entries.length;
      node.addEventListener('click', () => {
        list.focus();
        choose(at);
      });
      entries.push({ node, section, row });
      group.append(node);
    }
    list.append(group);
  }
  list.addEventListener('keydown', (event) => {
    const at = entries.findIndex((o) => o.node.getAttribute('aria-selected') === 'true');
    const next = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: entries.length - 1 }[event.key];
    if (next === undefined || !entries[next]) return;
    event.preventDefault();
    choose(next);
  });
  view.append(element(document, 'div', { className: 'frame-body' }, list, pane, side));
  root.replaceChildren(view);
  // The first problem, if there is one, else the first call.
  const problem = entries.findIndex((o) => o.row.problems);
  choose(problem >= 0 ? problem : 0);
  return view;
}
