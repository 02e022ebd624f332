// What the guide holds a change's text to, each a pure function of what it
// reads: where its diffs say their lines are, the colour ramp's numbers, and
// the state its text says the frame record shows.

// misplacedHunks(diff, linesOf): for each hunk whose old lines are not at the
// line its header names, in the file as it stands, one sentence. A reader who
// edits by hand goes there, and git apply would quietly take the same lines
// from elsewhere in the file. linesOf(path) gives the file's lines.
export function misplacedHunks(diff, linesOf) {
  const problems = [];
  let file = null;
  let lines = [];
  let hunk = null;
  for (const line of diff.replace(/\n$/, '').split('\n')) {
    if (hunk === null || (hunk.oldLeft <= 0 && hunk.newLeft <= 0)) {
      hunk = null;
      const target = /^\+\+\+ (?:b\/)?(\S+)/.exec(line);
      if (target) {
        file = target[1];
        lines = linesOf(file) ?? [];
        continue;
      }
      const header = /^@@ -(\d+)(?:,(\d+))? \+\d+(?:,(\d+))? @@/.exec(line);
      if (header) {
        const count = (n) => (n === undefined ? 1 : Number(n));
        hunk = {
          header: line,
          at: Number(header[1]),
          oldLeft: count(header[2]),
          newLeft: count(header[3]),
          told: false,
        };
      }
      continue;
    }
    const kind = line[0] ?? ' ';
    if (kind === '+') {
      hunk.newLeft -= 1;
      continue;
    }
    const text = line.slice(1);
    if (lines[hunk.at - 1] !== text && !hunk.told) {
      hunk.told = true;
      problems.push(`${file}, hunk ${hunk.header}: line ${hunk.at} is "${lines[hunk.at - 1] ?? ''}", not "${text}"`);
    }
    hunk.at += 1;
    hunk.oldLeft -= 1;
    if (kind !== '-') hunk.newLeft -= 1;
  }
  return problems;
}

// readRampFacts(text): what `quilvane-ramp facts` prints ("step S", "cycle N",
// "frame F RED" lines) as { step, cycle, red: Map(frame -> red) }.
export function readRampFacts(text) {
  const facts = { step: null, cycle: null, red: new Map() };
  for (const line of text.split('\n')) {
    const [key, a, b] = line.trim().split(/\s+/);
    if (key === 'step') facts.step = Number(a);
    else if (key === 'cycle') facts.cycle = Number(a);
    else if (key === 'frame') facts.red.set(Number(a), Number(b));
  }
  return facts;
}

// Whether exact, written to the digits of written, rounds to it.
function roundsTo(exact, written) {
  const dot = written.indexOf('.');
  const decimals = dot < 0 ? 0 : written.length - dot - 1;
  return Math.abs(exact - Number(written)) <= 0.5 * 10 ** -decimals + 1e-12;
}

// rampProblems(prose, facts): the numbers of a change's text against the ramp
// model of the changed tree. Each row of its "| frame | red drawn |" table must
// be the model's red of that frame, to the digits written; "a cycle is N frames"
// must be the model's cycle; and every other number stated must be the step
// (either sign), a bound (0, 1), the cycle, a frame of the table, or (with a
// decimal point) the red of one.
export function rampProblems(prose, facts) {
  const problems = [];
  const tableFrames = new Set();
  for (const line of prose.split('\n')) {
    const row = /^\| *(-?\d+) *\| *(-?[\d.]+) *\|/.exec(line);
    if (!row) continue;
    const frame = Number(row[1]);
    tableFrames.add(frame);
    if (!facts.red.has(frame))
      problems.push(`the README names frame ${frame}, past the frames the model was asked for`);
    else if (!roundsTo(facts.red.get(frame), row[2]))
      problems.push(`the README says frame ${frame} draws ${row[2]}; the model: ${facts.red.get(frame)}`);
  }
  const known = (number) =>
    Number(number) === facts.cycle ||
    Number(number) === 0 ||
    Number(number) === 1 ||
    roundsTo(facts.step, number) ||
    roundsTo(-facts.step, number) ||
    tableFrames.has(Number(number)) ||
    (number.includes('.') && [...tableFrames].some((f) => facts.red.has(f) && roundsTo(facts.red.get(f), number)));
  for (const cycle of prose.matchAll(/cycle is (\d+) frames/g)) {
    if (Number(cycle[1]) !== facts.cycle) problems.push(`the README says: ${cycle[0]}; the model: ${facts.cycle}`);
  }
  for (const [number] of prose.matchAll(/-?\d+(\.\d+)?/g)) {
    if (!known(number)) problems.push(`the README states ${number}, which is none of the model's numbers`);
  }
  return problems;
}

// What a change's text says the frame record shows: each `PATH = VALUE` of a
// state cell ("vertexArrays/1/attributes/1/size = 3").
const claimPattern = /`((?:vertexArrays|program|programs|arrayBuffer|buffers|viewport)[^`=]*?) = ([^`]+)`/g;
export function frameClaims(prose) {
  return [...prose.matchAll(claimPattern)].map(([, path, value]) => ({ path, value }));
}

const cellAt = (state, path) => path.split('/').reduce((value, key) => (value == null ? undefined : value[key]), state);

// unsetClaims(claims, record): the claims no row of the frame record sets: a
// row sets a claim when its changes set the claim's path and its state after
// the call holds the claimed value there.
// A value is read as JSON where it is JSON (3, [0, 0, 640, 480], true), else as a string.
function valueOf(text) {
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

export function unsetClaims(claims, record) {
  const rows = record.sections.flatMap((section) => section.rows);
  return claims.filter(
    ({ path, value }) =>
      !rows.some(
        (row) =>
          (row.changes ?? []).some((change) => change.path === path && change.how === 'set') &&
          row.state !== undefined &&
          JSON.stringify(cellAt(row.state, path)) === JSON.stringify(valueOf(value)),
      ),
  );
}
