// What the watch makes of the paths saved at once: which of them matter, and
// whether they need a build first, and the few words it says of them.

// kindOf(path, { exists, tracked }): "res" (start the program again), "build"
// (rebuild, then start again), or null: an editor's swap, backup or
// temporary file, gone again by now, or a path the program is not made of.
// path is relative to the top of the tree; exists and tracked (by git) tell
// of it as it is now.
export function kindOf(path, { exists, tracked }) {
  const name = path.split('/').at(-1);
  if (/^\./.test(name) || name.endsWith('~') || /\.sw[px]$/.test(name) || name === '4913' || /^#.*#$/.test(name))
    return null;
  if (!exists(path) && !tracked(path)) return null;
  if (path.startsWith('res/')) return 'res';
  if (/^(CMakeLists\.txt|CMakePresets\.json)$|(^|\/)CMakeLists\.txt$|\.cmake$/.test(path)) return 'build';
  if (/^(src|platform)\/.*\.(cpp|h)$/.test(path)) return 'build';
  return null;
}

// sayChanges(paths, exists): "src/a.h saved, res/b.txt deleted": the first
// three of each, then how many more.
export function sayChanges(paths, exists) {
  const saved = paths.filter((path) => exists(path));
  const deleted = paths.filter((path) => !exists(path));
  const words = [];
  for (const [list, how] of [
    [saved, 'saved'],
    [deleted, 'deleted'],
  ]) {
    if (list.length === 0) continue;
    const more = list.length > 3 ? ` and ${list.length - 3} more` : '';
    words.push(`${list.slice(0, 3).join(' ')}${more} ${how}`);
  }
  return words.join(', ');
}

// whatChanged(paths, facts): of the paths of one save (in the order seen, maybe
// again), those that matter, once each, and whether any needs a build.
export function whatChanged(paths, facts) {
  const changed = [];
  let rebuild = false;
  for (const path of paths) {
    const kind = kindOf(path, facts);
    if (kind === null) continue;
    if (!changed.includes(path)) changed.push(path);
    if (kind === 'build') rebuild = true;
  }
  return { changed, rebuild };
}
