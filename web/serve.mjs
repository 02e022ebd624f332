// Serves the page from a folder on 127.0.0.1 (a page opened from file:// cannot
// load its program and editor), with maintained libraries from npm: serve-static
// and send (conditional requests with ETag and Last-Modified, ranges, streaming
// with backpressure), finalhandler (the answer to what is not there), and
// negotiator, mime-types and compressible (which answers may go gzipped). Each
// file is gzipped once, not on each request (see GzipCopies). As a program:
// `node serve.mjs FOLDER [PORT]` serves until stopped and prints the address;
// `node serve.mjs FOLDER PORT --check` only says whether the port can be had;
// `node serve.mjs --help` says this. A page that states its
// Content-Security-Policy in a <meta> gets the same policy as a header.
//
// FOLDER holds the page's files and nothing else (./scripts/web.sh builds it so),
// and may be a link that a rebuild points at a new folder all at once: each
// request is served whole from the folder the link named when it came.
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { pipeline } from 'node:stream/promises';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';
import compressible from 'compressible';
import finalhandler from 'finalhandler';
import mime from 'mime-types';
import Negotiator from 'negotiator';
import send from 'send';
import serveStatic from 'serve-static';

// A client may pipeline requests, but not without end: each waiting answer holds
// a file open and some of it in memory, and a client that never reads would
// hold them for ever. Browsers send one at a time. The first request past them
// is answered 503 after those before it, and the connection then closes.
export const kMostWaitingAnswers = 8;
// Connections at once: each may hold that many files open, and all of them
// fit within 256 descriptors (macOS's default limit) with room for the
// server's own. One past them takes the place of the connection idle longest
// (its answers sent, no request since), which holds no file: browsers keep
// such connections open, a few per visitor, and ask again on a new one when
// one closes. With none idle, it is answered 503, with Retry-After, and closed.
export const kMostConnections = 24;
// What a file that cannot be opened for want of descriptors gets too.
const kBusyRetrySeconds = 1;
// A connection on which nothing moves for this long, either way, is closed.
export const kIdleMilliseconds = 30000;

// Headers must come whole within this long: a client that sends them a byte at
// a time keeps no connection for longer. Node looks every second.
export const kHeadersMilliseconds = 10000;
// What CONNECT (a proxy's tunnel) gets: this server is none.
const kNotAProxy =
  'HTTP/1.1 405 Method Not Allowed\r\nAllow: GET, HEAD\r\nContent-Length: 0\r\n' + 'Connection: close\r\n\r\n';

// Smaller files go as they are: gzip's header and a round trip's worth of bytes
// would save nothing.
const kSmallestToCompress = 1024;
// How long a file's copy outlives a newer one.
const kCopyKeptMilliseconds = 10000;

// The gzipped copies of the files served, made once each, in a folder of the
// server's own: gzipping on each request halved what the server could send and
// left its memory high after load. A file's first requests wait for its copy
// (gzip reads faster than a network sends, so this costs them little); a file
// changed since its copy was made gets a new one.
class GzipCopies {
  // Every server's copies go when the process ends, closed or not.
  static live = new Set();
  static watching = false;

  constructor() {
    this.folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quilvane-serve-'));
    if (!GzipCopies.watching) {
      GzipCopies.watching = true;
      process.once('exit', () => GzipCopies.live.forEach((copies) => copies.remove()));
    }
    GzipCopies.live.add(this);
    // Per file: the stat its copy is made from, and the copy's name to come
    // (undefined when none could be made: the file then goes as it is).
    this.copies = new Map();
    this.made = 0;
  }

  // The name in this.folder of FILE's copy, as FILE is now (STAT), once made.
  // One copy a path of the page (RELATIVE): a rebuild's file replaces the last's.
  async copyOf(relative, file, stat) {
    const version = `${stat.ino}:${stat.size}:${stat.mtimeMs}`;
    const before = this.copies.get(relative);
    if (before?.version === version) return before.name;
    const name = `${++this.made}.gz`;
    const partial = path.join(this.folder, `${name}.partial`);
    const drop = (copy) => copy && fs.rmSync(path.join(this.folder, copy), { force: true });
    const entry = { version };
    entry.name = pipeline(fs.createReadStream(file), zlib.createGzip(), fs.createWriteStream(partial))
      .then(() => {
        fs.renameSync(partial, path.join(this.folder, name));
        return name;
      })
      .catch(() => {
        // No copy (the file went, the disk is full, the server stopped).
        fs.rmSync(partial, { force: true });
        return undefined;
      })
      .then((made) => {
        if (this.copies.get(relative) !== entry) {
          drop(made);
          return undefined;
        }
        if (!made) this.copies.delete(relative);
        // Later: an answer may have been given the old copy's name and not opened it yet.
        before?.name.then((old) => setTimeout(() => drop(old), kCopyKeptMilliseconds).unref());
        return made;
      });
    this.copies.set(relative, entry);
    return entry.name;
  }

  remove() {
    GzipCopies.live.delete(this);
    fs.rmSync(this.folder, { recursive: true, force: true });
  }
}

// The file of ROOT that serve-static would answer REQUEST with, when its answer
// may go gzipped; else undefined, and serve-static answers as it does (a
// directory, a dot-file, a path that climbs out or cannot be read: its 404 or 403).
function compressibleFile(request, root) {
  if (!['GET', 'HEAD'].includes(request.method) || new Negotiator(request).encoding(['gzip', 'identity']) !== 'gzip')
    return undefined;
  let relative;
  try {
    relative = decodeURIComponent(new URL(request.url, 'http://x').pathname);
  } catch {
    return undefined;
  }
  if (relative.endsWith('/')) relative += 'index.html';
  if (relative.includes('\0') || relative.split('/').some((part) => part.startsWith('.'))) return undefined;
  // A name that tells no type goes as serve-static sends it: application/octet-stream.
  const type = mime.lookup(relative) || 'application/octet-stream';
  return compressible(type) ? { relative, file: path.join(root, relative), type } : undefined;
}

// The policy an HTML file states in its <meta http-equiv="Content-Security-Policy">
// (the page's own files, written so), or undefined; read once per version of the file.
const kPolicyMeta = /<meta http-equiv="Content-Security-Policy" content="([^"]*)">/i;
const policies = new Map();
export function statedPolicy(file, stat) {
  if (!/\.html$/i.test(file)) return undefined;
  const version = `${stat.mtimeMs}:${stat.size}`;
  const known = policies.get(file);
  if (known?.version === version) return known.policy;
  let policy;
  try {
    policy = kPolicyMeta.exec(fs.readFileSync(file, 'utf8'))?.[1].replace(/&#39;|&apos;/g, "'");
  } catch {
    policy = undefined;
  }
  policies.set(file, { version, policy });
  return policy;
}
const sayPolicy = (answer, file, stat) => {
  const policy = statedPolicy(file, stat);
  if (policy) answer.setHeader('Content-Security-Policy', policy);
};

export async function serve(folder, port = 0, host = '127.0.0.1') {
  const root = path.resolve(folder);
  // One handler per folder the link has named.
  const handlers = new Map();
  const handlerFor = (real) => {
    if (!handlers.has(real)) {
      handlers.set(
        real,
        serveStatic(real, {
          index: ['index.html'],
          dotfiles: 'ignore',
          redirect: false,
          // A method other than GET or HEAD gets 405, and a missing file 404, here.
          fallthrough: false,
          // Each load asks again (a rebuild may have changed a file), and gets 304 when it has not.
          setHeaders: (response, file, stat) => {
            response.setHeader('Cache-Control', 'no-cache');
            sayPolicy(response, file, stat);
          },
        }),
      );
    }
    return handlers.get(real);
  };
  const gzipCopies = new GzipCopies();
  const server = http.createServer(
    {
      headersTimeout: kHeadersMilliseconds,
      requestTimeout: kIdleMilliseconds,
      connectionsCheckingInterval: 1000,
    },
    (request, response) => {
      const socket = request.socket;
      const busy = () => {
        response.writeHead(503, {
          'Retry-After': String(kBusyRetrySeconds),
          'Content-Length': '0',
          Connection: 'close',
        });
        response.end();
      };
      if (socket.quilvaneBusy) {
        busy();
        return;
      }
      socket.quilvaneWaiting = (socket.quilvaneWaiting || 0) + 1;
      socket.quilvaneIdleSince = undefined;
      response.on('close', () => {
        if (--socket.quilvaneWaiting === 0) socket.quilvaneIdleSince = performance.now();
      });
      // The file streams piped into this connection's answers. An answer still
      // queued behind another gets no 'close' when the connection goes, so its
      // stream would stay open, a file descriptor each, until none are left.
      if (!socket.quilvaneStreams) {
        socket.quilvaneStreams = new Set();
        socket.once('close', () => {
          for (const stream of socket.quilvaneStreams) stream.destroy();
          socket.quilvaneStreams.clear();
        });
      }
      response.on('pipe', (stream) => {
        socket.quilvaneStreams.add(stream);
        stream.once('close', () => socket.quilvaneStreams.delete(stream));
        if (socket.destroyed) stream.destroy();
      });
      if (socket.quilvaneWaiting > kMostWaitingAnswers) {
        busy();
        return;
      }
      // 'production': an error answer says its status, never a stack trace with
      // the machine's paths. No descriptor left is the server's load, not a fault: 503.
      const finish = finalhandler(request, response, { env: 'production' });
      const done = (error) => {
        if (error && ['EMFILE', 'ENFILE'].includes(error.code) && !response.headersSent) busy();
        else finish(error);
      };
      let real;
      try {
        real = fs.realpathSync(root);
      } catch (error) {
        done(error);
        return;
      }
      // Every answer may differ by Accept-Encoding, a cache must know it.
      response.setHeader('Vary', 'Accept-Encoding');
      const wanted = compressibleFile(request, real);
      if (!wanted) {
        handlerFor(real)(request, response, done);
        return;
      }
      let fileStat;
      fs.promises
        .stat(wanted.file)
        .then((stat) => {
          fileStat = stat;
          return (
            stat.isFile() && stat.size >= kSmallestToCompress && gzipCopies.copyOf(wanted.relative, wanted.file, stat)
          );
        })
        .catch(() => undefined)
        .then((copy) => {
          if (!copy) {
            handlerFor(real)(request, response, done);
            return;
          }
          send(request, `/${copy}`, { root: gzipCopies.folder })
            .on('headers', (answer) => {
              answer.setHeader('Content-Type', mime.contentType(wanted.type));
              answer.setHeader('Content-Encoding', 'gzip');
              answer.setHeader('Cache-Control', 'no-cache');
              sayPolicy(answer, wanted.file, fileStat);
            })
            .on('error', done)
            .pipe(response);
        });
    },
  );
  const removeCopies = () => gzipCopies.remove();
  server.on('close', removeCopies);
  server.on('connect', (request, socket) => socket.end(kNotAProxy));
  const admitted = new Set();
  server.on('connection', (socket) => {
    if (admitted.size >= kMostConnections) {
      let idlest;
      for (const other of admitted)
        if (other.quilvaneIdleSince !== undefined && (!idlest || other.quilvaneIdleSince < idlest.quilvaneIdleSince))
          idlest = other;
      if (!idlest) {
        socket.quilvaneBusy = true;
        return;
      }
      admitted.delete(idlest);
      idlest.destroy();
    }
    admitted.add(socket);
    socket.once('close', () => admitted.delete(socket));
  });
  server.timeout = kIdleMilliseconds;
  server.keepAliveTimeout = 5000;
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolve);
  });
  return { server, url: `http://${host}:${server.address().port}/`, removeCopies };
}

// The port as the command line gives it: a whole number up to 65535 (0: any
// free port), else undefined.
export function parsePort(text) {
  if (!/^[0-9]{1,5}$/.test(text)) return undefined;
  const port = Number(text);
  return port <= 65535 ? port : undefined;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  // Each failure is one line on standard error and a status, never a trace.
  const fail = (line, status = 1) => {
    console.error(line);
    process.exit(status);
  };
  if (['--help', '-h'].includes(process.argv[2])) {
    console.log(
      'Usage: node serve.mjs FOLDER [PORT] [--check]\n' +
        'Serves FOLDER (./scripts/web.sh builds the page into build-web/page) on http://127.0.0.1:PORT/ (8080' +
        ' without one)\nuntil stopped; with --check, only says whether PORT can be had.',
    );
    process.exit(0);
  }
  const folder = process.argv[2] || '.';
  const port = parsePort(process.argv[3] || '8080');
  if (port === undefined) fail(`${process.argv[3]} is not a port: give a number from 1 to 65535, for example 8080`, 2);
  let isFolder = false;
  try {
    isFolder = fs.statSync(folder).isDirectory();
  } catch {
    // Not there, or not to be read: said below.
  }
  // The port check comes before the first build, when there is no folder yet.
  if (!isFolder && process.argv[4] !== '--check')
    fail(`${folder} is not a folder to serve (./scripts/web.sh builds the page into build-web/page)`);
  try {
    const { server, url, removeCopies } = await serve(folder, port);
    if (process.argv[4] === '--check') {
      server.close();
    } else {
      console.log(`Serving ${folder} at ${url} (Ctrl+C stops it)`);
      // The gzipped copies go with the server; then the signal ends it as it would have.
      for (const signal of ['SIGINT', 'SIGTERM']) {
        process.once(signal, () => {
          removeCopies();
          process.kill(process.pid, signal);
        });
      }
    }
  } catch (error) {
    if (error.code === 'EADDRINUSE' || error.code === 'EACCES') {
      fail(
        `Port ${port} on 127.0.0.1 is ${error.code === 'EADDRINUSE' ? 'in use' : 'not allowed'}:` +
          ` choose another, for example ./scripts/web.sh serve ${port + 1}`,
      );
    }
    fail(`Cannot serve on 127.0.0.1 port ${port}: ${error.message}`);
  }
}
