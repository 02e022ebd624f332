// Serves the page from a folder on 127.0.0.1 (a page opened from file:// cannot
// load its program and editor), with maintained libraries from npm: serve-static
// (conditional requests with ETag and Last-Modified, ranges, streaming with
// backpressure), compression (gzip when the browser asks) and finalhandler
// (the answer to what is not there). As a program:
// `node serve.mjs FOLDER [PORT]` serves until stopped and prints the address;
// `node serve.mjs FOLDER PORT --check` only says whether the port can be had.
//
// FOLDER holds the page's files and nothing else (./scripts/web.sh builds it so),
// and may be a link that a rebuild points at a new folder all at once: each
// request is served whole from the folder the link named when it came.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

// The libraries, where ./scripts/web.sh installs them (web/package-lock.json).
const modules = process.env.QUILVANE_WEB_MODULES ||
  path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../build-web/node');
const require = createRequire(path.join(modules, 'node_modules', 'x.js'));
const serveStatic = require('serve-static');
const finalhandler = require('finalhandler');
const compression = require('compression');

// A client may pipeline requests, but not without end: each waiting answer holds
// a file open and some of it in memory, and a client that never reads would
// hold them for ever. Browsers send one at a time.
export const kMostWaitingAnswers = 8;
// A connection on which nothing moves for this long, either way, is closed.
export const kIdleMilliseconds = 30000;

export async function serve(folder, port = 0, host = '127.0.0.1') {
  const root = path.resolve(folder);
  // One handler per folder the link has named.
  const handlers = new Map();
  const handlerFor = (real) => {
    if (!handlers.has(real)) {
      handlers.set(real, serveStatic(real, {
        index: ['index.html'], dotfiles: 'ignore', redirect: false,
        // Each load asks again (a rebuild may have changed a file), and gets 304 when it has not.
        setHeaders: (response) => response.setHeader('Cache-Control', 'no-cache'),
      }));
    }
    return handlers.get(real);
  };
  const compress = compression();
  const server = http.createServer((request, response) => {
    const socket = request.socket;
    socket.quilvaneWaiting = (socket.quilvaneWaiting || 0) + 1;
    response.on('close', () => { socket.quilvaneWaiting--; });
    if (socket.quilvaneWaiting > kMostWaitingAnswers) {
      socket.destroy();
      return;
    }
    const done = finalhandler(request, response);
    let real;
    try {
      real = fs.realpathSync(root);
    } catch (error) {
      done(error);
      return;
    }
    compress(request, response, () => handlerFor(real)(request, response, done));
  });
  server.timeout = kIdleMilliseconds;
  server.keepAliveTimeout = 5000;
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolve);
  });
  return { server, url: `http://${host}:${server.address().port}/` };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const folder = process.argv[2] || '.';
  const port = Number(process.argv[3] || 8080);
  try {
    const { server, url } = await serve(folder, port);
    if (process.argv[4] === '--check')
      server.close();
    else
      console.log(`Serving ${folder} at ${url} (Ctrl+C stops it)`);
  } catch (error) {
    if (error.code !== 'EADDRINUSE' && error.code !== 'EACCES')
      throw error;
    console.error(`Port ${port} on 127.0.0.1 is ${error.code === 'EADDRINUSE' ? 'in use' : 'not allowed'}:` +
      ` choose another, for example ./scripts/web.sh serve ${port + 1}`);
    process.exit(1);
  }
}
