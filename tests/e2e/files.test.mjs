// The built-in files as the real program serves them on 127.0.0.1:3018: every file of the web build
// byte for byte with its type and cache policy, the index page for the application's routes, and
// the refusals. Targets go out exactly as written (raw sockets), so the spellings below reach the
// server unchanged.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { Sandbox } from './lib/sandbox.mjs';
import { trackedTests } from './lib/tracked.mjs';
import { missingProgram, programPath, repoRoot } from './lib/paths.mjs';
import { waitForServer } from './lib/quib.mjs';

const DIST = path.join(repoRoot, 'dist', 'frontend');
const IMMUTABLE = 'public, max-age=31536000, immutable';
const HOUR = 'public, max-age=3600';
const HTML = 'text/html; charset=utf-8';

const TYPES = {
  js: 'text/javascript; charset=utf-8', mjs: 'text/javascript; charset=utf-8', css: 'text/css; charset=utf-8',
  html: HTML, json: 'application/json; charset=utf-8', txt: 'text/plain; charset=utf-8', svg: 'image/svg+xml',
  png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', ico: 'image/x-icon',
  webp: 'image/webp', avif: 'image/avif', woff: 'font/woff', woff2: 'font/woff2',
  webmanifest: 'application/manifest+json',
};

function listFiles(dir, prefix = '') {
  const out = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const rel = `${prefix}/${entry.name}`;
    if (entry.isDirectory()) out.push(...listFiles(path.join(dir, entry.name), rel));
    else if (entry.isFile()) out.push(rel);
  }
  return out.sort();
}

// What the rules say for a request path that names a file.
function expectedHeaders(requestPath, key) {
  const ext = key.slice(key.lastIndexOf('.') + 1);
  let cache = HOUR;
  if (requestPath.startsWith('/assets/')) cache = IMMUTABLE;
  else if (requestPath.endsWith('.json') || requestPath.endsWith('.html')) cache = 'no-cache';
  return { 'content-type': TYPES[ext] ?? 'application/octet-stream', 'cache-control': cache };
}

const skip = missingProgram() ?? (fs.existsSync(path.join(DIST, 'index.html')) ? undefined : `no web build in ${DIST}`);
const files = skip ? [] : listFiles(DIST).filter((f) => f.slice(f.lastIndexOf('/') + 1).includes('.'));
const asset = files.find((f) => /^\/assets\/[^/]+\.js$/.test(f));

const read = (rel) => fs.readFileSync(path.join(DIST, rel));

// A web build newer than the program means the program may carry other bytes than the tree.
function staleHint(rel) {
  const built = fs.statSync(programPath()).mtimeMs;
  return fs.statSync(path.join(DIST, rel)).mtimeMs > built ? ` (${rel} is newer than the program: rebuild it)` : '';
}

function assertFileAnswer(r, { target, key, body, head = false }) {
  const what = `${head ? 'HEAD' : 'GET'} ${target}`;
  assert.equal(r.status, 200, `${what}: ${r.status}`);
  const want = expectedHeaders(target.split('?')[0], key);
  assert.equal(r.headers['content-type'], want['content-type'], `${what} Content-Type`);
  assert.equal(r.headers['cache-control'], want['cache-control'], `${what} Cache-Control`);
  assert.equal(r.headers['x-content-type-options'], 'nosniff', `${what} X-Content-Type-Options`);
  assert.equal(r.headers['content-length'], String(body.length), `${what} Content-Length${staleHint(key)}`);
  assert.equal(r.headers['transfer-encoding'], undefined, `${what} is framed by its length`);
  assert.equal(r.headers['content-encoding'], undefined, `${what} is sent as stored`);
  assert.ok(r.headers.date, `${what} has a Date header`);
  if (head) assert.equal(r.body.length, 0, `${what} has no body`);
  else assert.ok(r.body.equals(body), `${what} differs from dist/frontend${key}${staleHint(key)}`);
}

function assertEmptyRefusal(r, status, what) {
  assert.equal(r.status, status, `${what}: ${r.status}`);
  assert.equal(r.body.length, 0, `${what} body: ${JSON.stringify(r.body.toString().slice(0, 200))}`);
  assert.ok(r.headers['content-length'] === undefined || r.headers['content-length'] === '0', `${what} Content-Length`);
  for (const h of ['content-type', 'cache-control', 'x-content-type-options'])
    assert.equal(r.headers[h], undefined, `${what} has no ${h}`);
}

describe('built-in files served by the program', { skip }, () => {
  let sb;
  let proc;
  const { it, state } = trackedTests();

  before(async () => {
    sb = await Sandbox.create('files');
    proc = sb.startProgram(['--background']);
    await waitForServer(sb, proc);
  });

  after(async () => {
    await sb?.close({ keepLogs: state.failed || !proc?.running || process.env.QUIB_E2E_KEEP === '1' });
  });

  it('every file of the web build, on one kept-alive connection: GET bytes, HEAD headers', {}, async () => {
    assert.ok(files.length > 0, 'dist/frontend holds no file');
    const conn = sb.http();
    try {
      for (const key of files) {
        const body = read(key);
        const get = await conn.send({ target: key });
        assertFileAnswer(get, { target: key, key, body });
        const head = await conn.send({ method: 'HEAD', target: key });
        assertFileAnswer(head, { target: key, key, body, head: true });
        for (const h of ['content-type', 'content-length', 'cache-control', 'x-content-type-options'])
          assert.equal(head.headers[h], get.headers[h], `HEAD ${key} ${h} as for GET`);
      }
    } finally {
      conn.close();
    }
  });

  // [target, Cache-Control]: answered with the index page.
  const indexRoutes = [
    ['/', 'no-cache'],
    ['/library', 'no-cache'],
    ['/room/abc', 'no-cache'],
    ['/room/abc/', 'no-cache'],
    ['/library?x=1.js', 'no-cache'],
    ['/.well-known/apple-app-site-association', 'no-cache'],
    ['/assets/rooms', IMMUTABLE],
    ['/assets/app%2Ejs', IMMUTABLE],
  ];

  it('routes without a "." in the last segment answer the index page', {}, async () => {
    const index = read('/index.html');
    for (const [target, cache] of indexRoutes) {
      for (const method of ['GET', 'HEAD']) {
        const r = await sb.request({ method, target });
        const what = `${method} ${target}`;
        assert.equal(r.status, 200, `${what}: ${r.status}`);
        assert.equal(r.headers['content-type'], HTML, what);
        assert.equal(r.headers['cache-control'], cache, what);
        assert.equal(r.headers['x-content-type-options'], 'nosniff', what);
        assert.equal(r.headers['content-length'], String(index.length), `${what}${staleHint('/index.html')}`);
        if (method === 'GET') assert.ok(r.body.equals(index), `${what} is not /index.html${staleHint('/index.html')}`);
        else assert.equal(r.body.length, 0, what);
      }
    }
  });

  it('other spellings of an asset path find the same file; the cache rule reads the path as sent', { skip: !asset && 'no script under /assets' }, async () => {
    const name = asset.slice('/assets/'.length);
    const body = read(asset);
    const spellings = [
      [`/assets//${name}`, IMMUTABLE],
      [`/assets/./${name}`, IMMUTABLE],
      [`/./assets/${name}`, HOUR],
      [`/assets\\${name}`, HOUR],
      [`${asset}?v=1`, IMMUTABLE],
    ];
    for (const [target, cache] of spellings) {
      const r = await sb.request({ target });
      assert.equal(r.status, 200, `GET ${target}: ${r.status}`);
      assert.ok(r.body.equals(body), `GET ${target} is not ${asset}`);
      assert.equal(r.headers['content-type'], TYPES.js, `GET ${target}`);
      assert.equal(r.headers['cache-control'], cache, `GET ${target}`);
    }
  });

  // [method, target, status]: refused with an empty body and none of the file headers.
  const refusals = [
    ['GET', '/assets/a..b.js', 400],
    ['GET', '/assets/../index.html', 400],
    ['GET', '/..', 400],
    ['HEAD', '/assets/a..b.js', 400],
    ['GET', '/library%00.js', 404],
    ['GET', '/ASSETS/x.js', 404],
    ['GET', `/ASSETS/${asset?.slice('/assets/'.length) ?? 'x.js'}`, 404],
    ['GET', '/missing.js', 404],
    ['HEAD', '/missing.js', 404],
    ['GET', `/${asset ?? '/assets/x.js'}`, 404],
    ['GET', '/INDEX.HTML', 404],
  ];

  it('"..", unknown keys and wrong case are refused with an empty body', {}, async () => {
    const conn = sb.http();
    try {
      for (const [method, target, status] of refusals) {
        const r = await conn.send({ method, target });
        assertEmptyRefusal(r, status, `${method} ${target}`);
      }
      // The refusals kept the connection usable.
      const after = await conn.send({ target: '/index.html' });
      assert.equal(after.status, 200);
    } finally {
      conn.close();
    }
  });
});
