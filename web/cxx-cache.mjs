// The compiler's files, kept in the browser's Cache Storage for later visits:
// every fetch of the worker (the toolchain's own too, which @yowasp/clang makes
// by itself) goes through here, so this module is imported before any other.
// A file is taken from the cache only with the digest the build's manifest
// gives it, and only when its bytes still have that digest (a damaged one is
// dropped and fetched again, with a note); a download must have it too. The
// bytes of each download are counted for the progress bar.
const kCacheName = 'quilvane-cxx';
const plainFetch = globalThis.fetch.bind(globalThis);
let manifest = null;
let counted = () => {};
let noted = () => {};

// MANIFEST: cxx/manifest.json's files; COUNT(name, { travelled, travelling, fromCache })
// on each piece: the bytes that came over the network of those that will (a
// gzipped answer's own, not the file's), or a file the cache had. NOTE(text):
// what the visitor should hear of the cache (a damaged file fetched again).
export function useManifest(files, count, note = () => {}) {
  manifest = files;
  counted = count;
  noted = note;
}

async function sha256(bytes) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
}

async function openCache() {
  try {
    return await caches.open(kCacheName);
  } catch {
    // No Cache Storage here (a private window may refuse it): every visit downloads.
    return null;
  }
}

globalThis.fetch = async (input, init) => {
  const url = new URL(input instanceof Request ? input.url : String(input), self.location.href);
  const name = url.pathname.split('/').pop();
  const entry = manifest && Object.hasOwn(manifest, name) ? manifest[name] : null;
  if (!entry) return plainFetch(input, init);
  const key = new URL(name + '?sha256=' + entry.sha256, url).href;
  const cache = await openCache();
  const kept = cache && (await cache.match(key));
  if (kept) {
    const bytes = await kept.arrayBuffer();
    if ((await sha256(bytes)) === entry.sha256) {
      counted(name, { travelled: 0, travelling: 0, fromCache: true });
      return new Response(bytes, { headers: kept.headers });
    }
    await cache.delete(key);
    noted(`The browser's cached copy of ${name} was damaged: it was fetched again.`);
  }
  const response = await plainFetch(url, { credentials: 'same-origin' });
  if (!response.ok)
    throw new Error(name + ' could not be loaded (' + response.status + ' ' + response.statusText + ')');
  // What travels: a compressed answer's own length, shared out over the file's bytes as they come.
  const sent = Number(response.headers.get('content-length'));
  const travelling = response.headers.get('content-encoding') && sent > 0 ? sent : entry.bytes;
  const reader = response.body.getReader();
  const pieces = [];
  let done = 0;
  for (;;) {
    const piece = await reader.read();
    if (piece.done) break;
    pieces.push(piece.value);
    done += piece.value.length;
    counted(name, { travelled: Math.round((done / entry.bytes) * travelling), travelling, fromCache: false });
  }
  const bytes = new Uint8Array(done);
  let at = 0;
  for (const piece of pieces) {
    bytes.set(piece, at);
    at += piece.length;
  }
  if ((await sha256(bytes)) !== entry.sha256)
    throw new Error(name + " arrived damaged (its bytes are not the build's): press Run to fetch it again.");
  const type = name.endsWith('.wasm') ? 'application/wasm' : 'application/octet-stream';
  const whole = new Response(bytes, { headers: { 'Content-Type': type } });
  if (cache) {
    // The same file of an older build goes; a full quota only means no keeping.
    for (const old of await cache.keys()) {
      if (new URL(old.url).pathname === url.pathname && old.url !== key) await cache.delete(old);
    }
    await cache.put(key, whole.clone()).catch(() => {});
  }
  return whole;
};
