// The page's controller (index.html). Before the editor has loaded, the
// program starts: it runs in a frame of its own (program.html), sandboxed, with
// an origin of its own, so that a link's C++ reaches nothing of the page: the
// two speak only by messages. The page hands it its text and its program's
// bytes, and hears back what it writes. Each Run is a new frame, so nothing of
// the last run stays, and the editor, its undo history and the address stay as
// they are. The editor (editor.js) and the tests reach the page as window.quilvanePage.
window.quilvanePage = (function () {
  var page = { text: undefined, runs: 0, sink: null, pending: [], kept: null, restored: false };
  var output = document.getElementById('output');
  var announce = document.getElementById('announce');
  // A run that has shown this many frames has proven its text: it did not hang the tab.
  var kProvenFrames = 30;
  var shownFrames = 0,
    lostRun = false,
    summaryTimer = 0;
  var written = { out: 0, err: 0, firstError: '', failedDraws: 0, fault: '' };

  // What the visitor typed, kept by this browser across a reload ("shader"), and
  // the text of a run that has not yet shown its first frames ("unproven"): a
  // text that hangs the tab is not run again by the reload that recovers it.
  // Storage may be refused (a private window, a full quota): then nothing is kept.
  // WHERE "session": this tab's own storage (it outlives a reload of the tab alone).
  function storeOf(where) {
    return where === 'session' ? window.sessionStorage : window.localStorage;
  }
  page.storage = {
    get: function (name, where) {
      try {
        return storeOf(where).getItem('quilvane.' + name);
      } catch {
        return null;
      }
    },
    set: function (name, value, where) {
      try {
        if (value === null) storeOf(where).removeItem('quilvane.' + name);
        else storeOf(where).setItem('quilvane.' + name, value);
        return true;
      } catch {
        return false;
      }
    },
  };

  // Kept by the tab too: another tab's run replaces the browser's, never this tab's.
  // KEY: 'unproven' (the shader's text, by default) or 'unproven-cxx' (the C++ files).
  function setUnproven(text, key) {
    page.storage.set(key || 'unproven', text, 'session');
    page.storage.set(key || 'unproven', text);
  }
  page.setUnproven = setUnproven;
  function prove() {
    setUnproven(null);
    setUnproven(null, 'unproven-cxx');
  }
  // Chromium draws no frame of another origin out of view, the program's
  // included: one that has shown a frame, and is out of view, has reached its
  // frame loop, and the frames it does not show are the browser's doing.
  var inView = true;
  var watcher = new IntersectionObserver(function (entries) {
    inView = entries[entries.length - 1].isIntersecting;
    if (!inView && shownFrames > 0 && !lostRun) prove();
  });
  function say(text) {
    announce.textContent = text;
  }
  page.say = say;
  // Once a run has had a moment, what it came to, in one sentence.
  // (A run that has shown no frame yet is given up to 10 s: a busy machine starts it late.)
  var kSummaryGiveUpMilliseconds = 10000,
    runStarted = 0;
  function summarise() {
    if (shownFrames === 0 && performance.now() - runStarted < kSummaryGiveUpMilliseconds) {
      summaryTimer = setTimeout(summarise, 250);
      return;
    }
    var lines = written.out + written.err;
    var what = 'Run ' + page.runs + ': the program wrote ' + lines + (lines === 1 ? ' line' : ' lines');
    if (written.firstError) what += '; the first of its errors: ' + written.firstError;
    if (written.fault) return say(what + '. ' + written.fault);
    say(
      what +
        (shownFrames === 0
          ? '. It has drawn nothing yet.'
          : written.failedDraws
            ? '. It shows frames, but its' + ' draws fail: it draws nothing.'
            : '. It draws.'),
    );
  }

  // kind: "out", "err" (the program's streams), "reason" (the page's own), "fault" (the
  // program's own: a trap, an abort, an exception), "shown" (a frame drawn).
  // Until the editor has loaded (or if it cannot), lines are shown as they come.
  page.line = function (kind, text) {
    if (kind === 'shown') {
      loadEditor();
      // (After a lost context the frame loop goes on, drawing nothing.)
      ++shownFrames;
      if (!lostRun && (shownFrames === kProvenFrames || (shownFrames === 1 && !inView))) prove();
    } else if (kind === 'reason' || kind === 'fault') {
      if (kind === 'fault') written.fault = text;
      say(text);
    } else {
      written[kind]++;
      if (kind === 'err' && !written.firstError) written.firstError = text;
      // The program's report of a draw that failed (GL_CHECKED's line, on standard
      // output): frames came, but not its picture.
      if (/^\[OpenGL Error\] \(\d+\): glDraw/.test(text)) written.failedDraws++;
    }
    if (page.sink) return page.sink(kind, text);
    page.pending.push([kind, text]);
    var loading = document.getElementById('loading');
    if (loading) loading.remove();
    if (kind === 'shown') return;
    var line = document.createElement('span');
    if (kind !== 'out') line.className = 'err';
    line.textContent = text + '\n';
    output.appendChild(line);
  };
  // A file of the page that did not load, with why, and what to do.
  page.fileFailed = function (name, why) {
    page.line(
      'reason',
      name +
        ' could not be loaded (' +
        why +
        "): the page's files are not all there, or not" +
        ' whole. Reload the page; if that does not help, build it again (./scripts/web.sh build).',
    );
  };
  // Why URL did not load: its status, else FALLBACK.
  page.whyNot = function (url, fallback, tell) {
    fetch(url, { method: 'HEAD', cache: 'no-store' }).then(
      function (answer) {
        tell(answer.ok ? fallback : answer.status + ' ' + answer.statusText);
      },
      function (error) {
        tell(error.message || fallback);
      },
    );
  };
  // The browser took the context back: the text that was running is likely why.
  page.lost = function () {
    lostRun = true;
    if (page.text !== undefined) setUnproven(page.text);
    page.line(
      'reason',
      'The browser took the WebGL context back: the program cannot draw any more. Right after' +
        ' a Run, the likely cause is a shader that never ends (an endless loop, say): fix it before you' +
        ' press Run again.',
    );
  };
  // The text of an address's "#shader=..." (percent-encoded UTF-8); null without one.
  // The C++ files the page edits follow it, each as "&src/Scene.h=...".
  page.fromHash = function (hash) {
    if (hash.indexOf('#shader=') !== 0) return null;
    try {
      return decodeURIComponent(hash.slice('#shader='.length).split('&')[0]);
    } catch (error) {
      page.line(
        'reason',
        "The link's shader text is not percent-encoded UTF-8 (" + error.message + '): running the shipped file',
      );
      return null;
    }
  };
  // An address's C++ parts: the files, { 'src/Scene.h': text, ... }, and the
  // names of those not percent-encoded, which are left out.
  function cxxParts(hash) {
    var found = {},
      left = [];
    hash
      .replace(/^#/, '')
      .split('&')
      .forEach(function (part) {
        var equals = part.indexOf('=');
        var name = part.slice(0, equals);
        if (equals < 0 || name === 'shader') return;
        try {
          found[decodeURIComponent(name)] = decodeURIComponent(part.slice(equals + 1));
        } catch {
          left.push(name.slice(0, 40));
        }
      });
    return { found: found, left: left };
  }
  page.filesFromHash = function (hash) {
    return cxxParts(hash).found;
  };
  // What an address leaves out of its C++ files, in words (or '').
  page.undecodedWords = function (hash) {
    var left = cxxParts(hash).left;
    if (!left.length) return '';
    var one = left.length === 1;
    return (
      "The link's " +
      left.join(' and ') +
      (one ? ' is' : ' are') +
      ' not percent-encoded UTF-8: left out, so' +
      " the page's own " +
      (one ? 'file runs in its' : 'files run in their') +
      ' place.'
    );
  };
  // A lone UTF-16 surrogate (typed or pasted) has no UTF-8 form: no file, and no
  // link, can hold it. Its line, or 0.
  page.loneSurrogateLine = function (text) {
    var lone = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/.exec(text);
    return lone ? text.slice(0, lone.index).split('\n').length : 0;
  };
  // What keeps a shader text from running as written, { line, message }, or null:
  // a lone surrogate, or a NUL, where GL ends the stage's text.
  page.unrunnable = function (text) {
    var line = page.loneSurrogateLine(text);
    if (line) {
      return {
        line: line,
        message:
          'Line ' +
          line +
          ' holds a lone UTF-16 surrogate (half of a character, as some' +
          ' pastes leave it), which no file can hold: delete it and Run again',
      };
    }
    var nul = text.indexOf('\0');
    if (nul < 0) return null;
    line = text.slice(0, nul).split('\n').length;
    return {
      line: line,
      message:
        'Line ' +
        line +
        " holds a NUL character (U+0000), where GL ends the shader's" +
        ' text: delete it and Run again',
    };
  };
  var holder = document.getElementById('frame');
  // TEXT undefined: the shipped file. RECORDING: in the recorder's build of
  // the program (program-frame.html), which the Frame panel starts.
  // A visitor's C++ program, once built (web/editor.js): page.cxxProgram.
  page.cxxProgram = null;
  // RECORDING 'edit': the record's build of the visitor's C++ (page.cxxFrameProgram), which runs once.
  page.cxxFrameProgram = null;
  // The frame running now: { frame, hello, recorder, parts, inspectAnswer }.
  var running = null;
  // The first run's frame is in the page's document, so that it loads with the
  // page instead of after this script: the first start takes it as it is.
  var firstFrame = document.getElementById('program');
  page.start = function (text, recording) {
    var file =
      recording === 'edit'
        ? 'program-frame-cxx.html'
        : recording
          ? 'program-frame.html'
          : page.cxxProgram
            ? 'program-cxx.html'
            : 'program.html';
    page.text = text;
    page.runs++;
    shownFrames = 0;
    lostRun = false;
    written = { out: 0, err: 0, firstError: '', failedDraws: 0, fault: '' };
    setUnproven(text === undefined ? null : text);
    var frame = firstFrame && file === 'program.html' ? firstFrame : document.createElement('iframe');
    var adopted = frame === firstFrame;
    firstFrame = null;
    if (!adopted) {
      frame.id = 'program';
      frame.title = "The program's window";
      // Scripts only: an opaque origin, with no reach to this page's storage or document.
      frame.setAttribute('sandbox', 'allow-scripts');
      frame.src = recording ? file + '#from-start' : file;
    }
    var program = { frame: frame, hello: false, recorder: false, parts: partsFor(file, text), inspectAnswer: null };
    running = program;
    // A page that is not the program's (the server's 404, say) loads too, and
    // never says hello: it is named. The first frame's load may have come
    // before this script listened: the page's own comes after it.
    (adopted ? window : frame).addEventListener('load', function () {
      setTimeout(function () {
        if (running === program && !program.hello)
          page.whyNot(file, 'it is not the program', function (why) {
            page.fileFailed(file, why);
          });
      }, 1000);
    });
    if (adopted) {
      // Its document may have come, run and said hello before this script
      // listened (its timing is reported here once it has come): asked, the
      // program says it again. A frame whose document has not come is not
      // asked, which would make its first, empty window for nothing (some 5 ms
      // of Chromium's first frame, here).
      if (performance.getEntriesByName(frame.src).length) frame.contentWindow.postMessage({ type: 'hello?' }, '*');
    } else {
      holder.replaceChildren(frame);
    }
    watcher.disconnect();
    watcher.observe(frame);
    if (inspecting) frameStatus.textContent = 'The program started again before the frame was recorded: ask again.';
    inspecting = null;
    clearTimeout(summaryTimer);
    runStarted = performance.now();
    summaryTimer = setTimeout(summarise, 1500);
  };
  // What the frame of FILE runs, fetched here while it loads (a fetch of its
  // own would come from its opaque origin, which a static host does not
  // serve): { start: { shader, wasm, lines, sourceMap }, transfer }; null,
  // once said, when a file did not come. Bytes fetched for this run alone
  // are handed over (TRANSFER), not copied: a copy is made again on the
  // frame's thread (4 ms of it in a trace). A visitor's build is kept for the
  // next Run, and copied.
  // The shader is TEXT for every kind: the one the visitor ran last, whatever the C++.
  function partsFor(file, text) {
    if (file === 'program-cxx.html')
      return Promise.resolve({ start: { shader: text, wasm: page.cxxProgram.wasm }, transfer: [] });
    if (file === 'program-frame-cxx.html') {
      var edit = page.cxxFrameProgram;
      return Promise.resolve({ start: { shader: text, wasm: edit.wasm, lines: edit.lines }, transfer: [] });
    }
    var name = file.replace(/\.html$/, '');
    var fetched = function (url, read) {
      return fetch(url)
        .then(function (response) {
          if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
          return read(response);
        })
        .catch(function (error) {
          page.fileFailed(url, error.message || 'it did not load');
          return null;
        });
    };
    return Promise.all([
      fetched(name + '.wasm', function (response) {
        return response.arrayBuffer();
      }),
      name === 'program-frame'
        ? fetched(name + '.wasm.map', function (response) {
            return response.json();
          })
        : 0,
    ]).then(function (got) {
      if (got[0] === null || got[1] === null) return null;
      return { start: { shader: text, wasm: got[0], sourceMap: got[1] || null }, transfer: [got[0]] };
    });
  }
  // The running frame's messages; one from anywhere else is not the program's.
  var kLineKinds = ['out', 'err', 'reason', 'fault', 'shown'];
  window.addEventListener('message', function (event) {
    var program = running,
      message = event.data;
    if (!program || event.source !== program.frame.contentWindow || !message || typeof message !== 'object') return;
    if (message.type === 'hello') {
      // (Said again when asked: the first one starts it.)
      if (program.hello) return;
      program.hello = true;
      program.recorder = message.recorder === true;
      program.parts.then(function (parts) {
        if (parts && running === program)
          program.frame.contentWindow.postMessage(Object.assign({ type: 'start' }, parts.start), '*', parts.transfer);
      });
    } else if (message.type === 'line' && kLineKinds.indexOf(message.kind) >= 0) {
      page.line(message.kind, String(message.text));
    } else if (message.type === 'file-failed') {
      // The loader's script: the server says why.
      var name = String(message.name),
        why = String(message.why);
      if (/\.js$/.test(name))
        page.whyNot(name, why, function (answer) {
          page.fileFailed(name, answer);
        });
      else page.fileFailed(name, why);
    } else if (message.type === 'lost') {
      page.lost();
    } else if (message.type === 'frame-recorded' && typeof message.json === 'string') {
      page.frameRecorded(message.json);
    } else if (message.type === 'inspecting' && program.inspectAnswer) {
      program.inspectAnswer(message.recording === true);
    }
  });
  page.stop = function () {
    firstFrame = null;
    holder.replaceChildren();
  };

  // The Frame panel: the next frame of the running program, recorded by its
  // recorder and drawn by frame.js, which loads when first asked for.
  var frameStatus = document.getElementById('frame-status');
  var inspecting = null,
    framePanel = null;
  function loadFramePanel() {
    if (!framePanel) framePanel = import('./frame.js');
    return framePanel;
  }
  // The shipped program carries no recorder: the first ask starts the
  // visitor's text again in the recorder's build (fetched only now), which
  // records from its start: the set-up (where a stage that does not compile
  // shows) and the first frame. Later asks record the running one's next frame.
  var kStartTries = 600;
  page.inspect = function () {
    // A C++ edit's record: web/editor.js's.
    if (page.cxxProgram) {
      return page.inspectEdit({
        status: frameStatus,
        frames: shownFrames,
        loadPanel: loadFramePanel,
        expect: function (edit) {
          return (inspecting = edit && { started: performance.now(), run: page.runs, edit: edit });
        },
        expected: function () {
          return inspecting;
        },
      });
    }
    var recording = Boolean(running && running.recorder);
    if (!recording) {
      if (page.clearOutput) page.clearOutput();
      page.start(page.text, true);
    }
    inspecting = { started: performance.now(), run: page.runs };
    loadFramePanel().catch(function () {});
    var asked = inspecting,
      tries = 0;
    var recordingText = recording ? 'Recording the next frame…' : 'Recording the set-up and the first frame…';
    frameStatus.textContent = recording ? recordingText : 'Starting the program with its recorder…';
    // The recorder's frame says it records once its program runs; until then, ask again.
    (function ask() {
      if (inspecting !== asked) return;
      var program = running;
      var again = function () {
        if (inspecting !== asked) return;
        if (++tries < kStartTries) {
          setTimeout(ask, 50);
        } else {
          inspecting = null;
          frameStatus.textContent =
            'The program with its recorder did not start within ' +
            (kStartTries * 50) / 1000 +
            ' s: see the output above.';
        }
      };
      if (!program || !program.hello) return again();
      program.inspectAnswer = function (answer) {
        program.inspectAnswer = null;
        // (The record may have come first: then the ask is over.)
        if (inspecting !== asked) return;
        if (answer) frameStatus.textContent = recordingText;
        else again();
      };
      program.frame.contentWindow.postMessage({ type: 'inspect' }, '*');
    })();
  };
  page.frameRecorded = function (json) {
    if (!inspecting || inspecting.run !== page.runs) return;
    var record = JSON.parse(json),
      started = inspecting.started,
      edit = inspecting.edit;
    inspecting = null;
    // The record's build ran once: the edit runs on, as it did, once the
    // recorder's program (which calls this) has stopped.
    if (edit) {
      page.cxxFrameProgram = null;
      setTimeout(function () {
        if (page.clearOutput) page.clearOutput();
        page.start(page.text);
      });
    }
    loadFramePanel().then(
      function (panel) {
        panel.showFrame(record, {
          holder: document.getElementById('frame-record'),
          sourcePane: document.getElementById('frame-source-pane'),
          sourceHolder: document.getElementById('frame-source'),
          sourceLabel: document.getElementById('frame-source-label'),
          chain: document.getElementById('frame-chain'),
          revealUniform: function (name) {
            return page.revealUniform && page.revealUniform(name);
          },
          sources: edit ? edit.files : {},
        });
        var names = record.sections.map(function (section) {
          return section.name;
        });
        var calls = record.sections.reduce(function (sum, section) {
          return sum + section.rows.length;
        }, 0);
        page.lastCapture = { ms: performance.now() - started, record: record };
        frameStatus.textContent =
          (names.join(' and ') || 'no frame') +
          ': ' +
          calls +
          ' calls, recorded and drawn in ' +
          Math.round(page.lastCapture.ms) +
          ' ms.';
      },
      function () {
        page.whyNot('frame.js', 'it did not load', function (why) {
          frameStatus.textContent = 'frame.js could not be loaded (' + why + '): reload the page.';
        });
      },
    );
  };
  document.getElementById('inspect').addEventListener('click', page.inspect);
  // A frame whose own page has the focus matches no :focus here (in Chromium
  // and Firefox alike): a class shows the ring instead.
  function markFocus() {
    var frame = document.getElementById('program');
    if (frame) frame.classList.toggle('focused', document.activeElement === frame);
  }
  window.addEventListener('blur', function () {
    setTimeout(markFocus);
  });
  window.addEventListener('focus', markFocus);
  document.addEventListener('focusin', markFocus);
  // The editor loads once the program has drawn its first frame (or after a
  // few seconds without one), so that it takes nothing from the program's start.
  var editorLoading = false;
  function loadEditor() {
    if (editorLoading) return;
    editorLoading = true;
    var script = document.createElement('script');
    script.type = 'module';
    script.src = 'editor.js';
    script.onerror = page.editorFailed;
    document.body.appendChild(script);
  }
  page.editorFailed = function () {
    page.whyNot('editor.js', 'it did not load', function (why) {
      page.line(
        'reason',
        'editor.js could not be loaded (' +
          why +
          '): the program runs, without the editor.' +
          ' Reload the page; if that does not help, build it again (./scripts/web.sh build).',
      );
    });
  };
  // The text to start with: what the visitor typed at this address before (a
  // reload), else the address's, else what they typed elsewhere, else the shipped file.
  var text = page.fromHash(location.hash);
  // This tab's own text first (a reload of the tab), then the browser's (the text typed last, in any tab).
  var ownText = null;
  try {
    ownText = JSON.parse(page.storage.get('shader', 'session'));
  } catch {
    /* not this page's */
  }
  if (ownText && typeof ownText.text === 'string' && ownText.at === location.hash) {
    page.kept = ownText.text;
    page.restored = true;
  } else {
    page.kept = page.storage.get('shader');
    page.restored = page.kept !== null && (text === null || page.storage.get('shader-at') === location.hash);
  }
  page.text = page.restored ? page.kept : text === null ? undefined : text;
  if (location.protocol === 'file:') {
    page.line(
      'reason',
      'This page was opened from a file, and a browser lets such a page load nothing more (its' +
        ' program and editor): serve it with ./scripts/web.sh serve and open http://127.0.0.1:8080/',
    );
  } else if (page.text !== undefined && page.unrunnable(page.text)) {
    // A kept or linked text that cannot run as written is shown, marked, not run.
    page.line('reason', 'Not run: ' + page.unrunnable(page.text).message + '.');
    loadEditor();
  } else if (
    page.text !== undefined &&
    (page.text === page.storage.get('unproven', 'session') || page.text === page.storage.get('unproven'))
  ) {
    page.line(
      'reason',
      'Not run: the last time this text ran, it did not get past its first frames (the tab' +
        ' hung, or the browser took the WebGL context back), so it likely never ends. Fix it and press' +
        ' Run, or press Reset for the shipped file.',
    );
    loadEditor();
  } else {
    page.start(page.text);
    setTimeout(loadEditor, 3000);
  }
  // Not run: the frame the page came with has nothing to run.
  if (!running) page.stop();
  return page;
})();
// The tree's address, where the build was given one (index.html's data-url).
var source = document.getElementById('source');
if (source.dataset.url.indexOf('https://') === 0) source.querySelector('a').href = source.dataset.url;
else source.remove();
