// Serves the page's own files from a folder on 127.0.0.1 (a page loaded from
// file:// cannot fetch its .wasm and .data). As a program:
// `node serve.mjs FOLDER [PORT]` serves until stopped and prints the address;
// `node serve.mjs FOLDER PORT --check` only says whether the port can be had.
//
// Whatever arrives, the answer is a status and the server goes on: only the
// names below are served, so no spelling of ".." or of anything else reaches
// another file.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

// The page's files, and their types.
const files = {
  'index.html': 'text/html; charset=utf-8',
  'editor.js': 'text/javascript; charset=utf-8',
  'favicon.svg': 'image/svg+xml',
  'program.html': 'text/html; charset=utf-8',
  'program.js': 'text/javascript; charset=utf-8',
  'program.wasm': 'application/wasm',
  'program.data': 'application/octet-stream',
};

// The file a request's target names, or a status to answer instead.
function wanted(target) {
  // Origin form only: "/name", with a query that is ignored.
  if (typeof target !== 'string' || !target.startsWith('/'))
    return { status: 400 };
  let name;
  try {
    name = decodeURIComponent(target.split(/[?#]/)[0].slice(1));
  } catch {
    return { status: 400 };
  }
  if (name === '')
    name = 'index.html';
  return Object.hasOwn(files, name) ? { name } : { status: 404 };
}

// A status's own answer, when there is no file to send: "404 Not Found", say.
const plainText = 'text/plain; charset=utf-8';
function statusLine(status) {
  return `${status} ${http.STATUS_CODES[status]}`;
}

function answer(response, status, headers = {}, body = Buffer.from(`${statusLine(status)}\n`)) {
  response.writeHead(status, { 'Content-Length': body.length, 'Content-Type': plainText, ...headers });
  response.end(response.req.method === 'HEAD' ? undefined : body);
}

export async function serve(folder, port = 0) {
  const root = path.resolve(folder);
  const server = http.createServer((request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      answer(response, 405, { Allow: 'GET, HEAD' });
      return;
    }
    const { name, status } = wanted(request.url);
    if (!name) {
      answer(response, status);
      return;
    }
    // Read at once, small as the files are: a client that has sent its whole
    // request and closed its side still gets the answer, which Node would drop
    // if the answer waited for a callback.
    let data;
    try {
      data = fs.readFileSync(path.join(root, name));
    } catch {
      answer(response, 404);
      return;
    }
    answer(response, 200, { 'Content-Type': files[name], 'Cache-Control': 'no-cache' }, data);
  });
  // What the HTTP parser refuses (garbage, a head past Node's limit) still gets
  // an answer, and only that connection ends.
  server.on('clientError', (error, socket) => {
    if (!socket.writable)
      return socket.destroy();
    const status = error.code === 'HPE_HEADER_OVERFLOW' ? 431 : 400;
    const body = `${statusLine(status)}\n`;
    socket.end(`HTTP/1.1 ${statusLine(status)}\r\nContent-Type: ${plainText}\r\n` +
      `Content-Length: ${body.length}\r\nConnection: close\r\n\r\n${body}`);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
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
