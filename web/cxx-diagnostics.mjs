// What Clang said of a visitor's C++, as the page shows it (web/compile-worker.js
// reads it, web/editor.js marks it): each diagnostic that names a file of the
// visitor's, fatal ones too, and the one sentence the status gives a build
// that did not compile.

// "src/Scene.h:3:5: error: ..." (also "fatal error:"), of the files under src/
// ("./src/Scene.h" where a unit at the top included it).
const kDiagnostic = /^(?:\.\/)?(src\/[A-Za-z0-9_.]+):(\d+):(\d+): (fatal error|error|warning|note): (.*)$/;

// Clang's words: [{ file, line, column, severity, message }], a fatal error as an error.
export function diagnosticsOf(said) {
  const found = [];
  for (const line of said.split('\n')) {
    const match = kDiagnostic.exec(line);
    if (match) {
      found.push({
        file: match[1],
        line: Number(match[2]),
        column: Number(match[3]),
        severity: match[4] === 'fatal error' ? 'error' : match[4],
        message: match[5],
      });
    }
  }
  return found;
}

const count = (n, one) => n + ' ' + one + (n === 1 ? '' : 's');

// A build that did not compile: DIAGNOSTICS as marked (an error in a file the
// visitor did not change, after one in a file they did, says that it follows
// from it), and the status's sentence. CHANGED: the files the visitor changed.
// SAID: all Clang printed, for what no file's line holds.
export function compileFailure(diagnostics, changed, said = '') {
  const errors = diagnostics.filter((d) => d.severity === 'error');
  const first = errors.find((d) => changed.includes(d.file));
  const follows = (d) => first && d !== first && d.severity === 'error' && !changed.includes(d.file);
  const marked = diagnostics.map((d) =>
    follows(d) ? { ...d, message: 'follows from the error at ' + first.file + ':' + first.line + ': ' + d.message } : d,
  );
  let status;
  if (!errors.length) {
    const line = said.split('\n').find((l) => /error/.test(l)) || said.trim().split('\n')[0] || 'it said no more';
    status = 'The C++ did not compile: ' + line;
  } else {
    const own = errors.filter((d) => !follows(d));
    const byFile = [...new Set(own.map((d) => d.file))];
    const parts = byFile.map((file, i) => {
      const n = own.filter((d) => d.file === file).length;
      return (i === 0 ? count(n, 'error') : n) + ' in ' + file;
    });
    status = 'The C++ did not compile: ' + parts.join(' and ');
    const after = errors.filter(follows);
    if (after.length) {
      const inFiles = [...new Set(after.map((d) => d.file))].join(' and ');
      status +=
        ', and ' + after.length + ' in ' + inFiles + ' that follow' + (after.length === 1 ? 's' : '') + ' from it';
    }
    status += ' (marked in the editor).';
  }
  if (errors.some((d) => /with exceptions disabled/.test(d.message))) {
    status +=
      ' The page builds C++ without exceptions (its WebAssembly has none to catch with): throw and try' +
      ' are refused here, though g++ on the desktop takes them.';
  }
  return { diagnostics: marked, status };
}
