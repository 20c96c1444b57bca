// Requests to the real server on 127.0.0.1:3018, as a page sends them. No service runs in the
// namespace, so a relayed request is answered with the relay's unreachable answer (502 and its JSON
// body) and anything else comes from the built-in files or is refused with 405. Requests that
// name another host, or relayed requests from another origin, are refused first.
import { describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Sandbox } from './lib/sandbox.mjs';
import { trackedTests } from './lib/tracked.mjs';
import { missingProgram } from './lib/paths.mjs';
import { UNREACHABLE_BODY, waitForServer } from './lib/quib.mjs';

const skip = missingProgram();

// [method, target, body]: a body, where given, is sent with its Content-Length.
const relayed = [
  ['GET', '/api'],
  ['GET', '/api/'],
  ['OPTIONS', '/api/v1/rooms'],
  ['DELETE', '/api/v1/rooms/abc'],
  ['GET', '/api/v1/rooms?page=2'],
  ['GET', '/_nuvas?url=%2Flibrary'],
  ['POST', '/api/v1/rooms', '{"name":"r"}'],
  ['PUT', '/api/v2/rooms/abc', '{}'],
];

const notRelayed = [
  ['GET', '/apix'],
  ['GET', '/api2/x'],
  ['GET', '/API/v1/rooms'],
  ['GET', '/_nuvas/x'],
  ['GET', '/_nuvasx'],
  ['GET', '/x/api/v1/rooms'],
];

const methodNotAllowed = [
  ['DELETE', '/index.html'],
  ['OPTIONS', '/'],
  ['PUT', '/assets/x.js'],
  ['POST', '/library'],
  ['POST', '/apix'],
  ['PATCH', '/_nuvas-manifest.json'],
  ['PUT', '/assets/x.js', 'console.log(1)'],
  ['POST', '/library', 'a=b'],
];

const withBody = (cases) => cases.filter((c) => c[2] !== undefined);
const withoutBody = (cases) => cases.filter((c) => c[2] === undefined);

describe('request routing of the local server', { skip }, () => {
  let sb;
  let proc;
  const { it, state } = trackedTests();

  before(async () => {
    sb = await Sandbox.create('server-routing');
    // In the background the program serves without building a window.
    proc = sb.startProgram(['--background']);
    await waitForServer(sb, proc);
  });

  after(async () => {
    await sb?.close({ keepLogs: state.failed || !proc?.running || process.env.QUIB_E2E_KEEP === '1' });
  });

  const expectRelayed = async (cases) => {
    for (const [method, target, body] of cases) {
      const r = await sb.request({ method, target, body, headers: body ? { 'Content-Type': 'application/json' } : {} });
      assert.equal(r.status, 502, `${method} ${target}: ${r.status}`);
      assert.equal(r.headers['content-type'], 'application/json; charset=utf-8', `${method} ${target}`);
      assert.equal(r.body.toString(), UNREACHABLE_BODY, `${method} ${target}`);
    }
  };

  const expect405 = async (cases) => {
    for (const [method, target, body] of cases) {
      const r = await sb.request({ method, target, body });
      assert.equal(r.status, 405, `${method} ${target}: ${r.status}`);
      assert.equal(r.body.length, 0, `${method} ${target} body: ${JSON.stringify(r.body.toString())}`);
      assert.equal(r.headers.allow, undefined, `${method} ${target}`);
      assert.equal(r.headers['content-type'], undefined, `${method} ${target}`);
    }
  };

  it('paths under /api and /_nuvas are relayed, for every method', {}, () => expectRelayed(withoutBody(relayed)));
  it('relayed requests with a body', {}, () => expectRelayed(withBody(relayed)));

  it('look-alike paths are not relayed (byte for byte, case-sensitive)', {}, async () => {
    for (const [method, target] of notRelayed) {
      const r = await sb.request({ method, target });
      assert.ok(r.status === 200 || r.status === 404, `${method} ${target}: ${r.status} ${r.body.toString().slice(0, 200)}`);
      assert.notEqual(r.body.toString(), UNREACHABLE_BODY, `${method} ${target} was relayed`);
    }
  });

  it('other methods outside the relay: 405, empty body, no Allow header', {}, () => expect405(withoutBody(methodNotAllowed)));
  it('other methods with a body outside the relay: 405', {}, () => expect405(withBody(methodNotAllowed)));

  it('answers on one connection come in order and the connection stays open', {}, async () => {
    const conn = sb.http();
    try {
      const a = await conn.send({ method: 'DELETE', target: '/index.html' });
      const b = await conn.send({ target: '/api/v1/rooms' });
      const c = await conn.send({ method: 'HEAD', target: '/library' });
      assert.deepEqual([a.status, b.status], [405, 502]);
      assert.ok(c.status === 200 || c.status === 404, `HEAD /library: ${c.status}`);
      assert.equal(c.body.length, 0);
    } finally {
      conn.close();
    }
  });

  it('the local host names route alike', {}, async () => {
    for (const host of ['localhost:3018', '127.0.0.1:3018', 'LOCALHOST:3018']) {
      const api = await sb.request({ host, target: '/api/v1/rooms' });
      assert.equal(api.status, 502, `Host ${host}: ${api.status}`);
      const del = await sb.request({ host, method: 'DELETE', target: '/index.html' });
      assert.equal(del.status, 405, `Host ${host}: ${del.status}`);
    }
  });

  it('a request for another host is refused before routing', {}, async () => {
    const hosts = ['evil.example:3018', 'evil.example', 'localhost', 'localhost:80', 'localhost.evil.example:3018', null];
    for (const host of hosts) {
      for (const target of ['/library', '/api/v1/rooms']) {
        const r = await sb.request({ host, target });
        assert.ok(r.closed || [400, 403, 421].includes(r.status), `Host ${host} ${target}: ${r.status}`);
        assert.notEqual(r.body.toString(), UNREACHABLE_BODY, `Host ${host} ${target} was relayed`);
        assert.equal(r.headers['content-type'], undefined, `Host ${host} ${target} got content`);
      }
    }
  });

  const expectOriginRefused = async (body) => {
    const cases = [
      { Origin: 'http://evil.example' },
      { Origin: 'http://localhost:3019' },
      { 'Sec-Fetch-Site': 'cross-site' },
    ];
    for (const headers of cases) {
      const r = await sb.request({ method: 'POST', target: '/api/v1/rooms', headers, body });
      assert.equal(r.status, 403, `${JSON.stringify(headers)}: ${r.status}`);
      assert.equal(r.body.length, 0);
    }
    const same = await sb.request({ method: 'POST', target: '/api/v1/rooms', body,
      headers: { Origin: 'http://localhost:3018', 'Sec-Fetch-Site': 'same-origin' } });
    assert.equal(same.status, 502, 'a same-origin request must be relayed');
  };

  it('a relayed request from another origin is refused', {}, () => expectOriginRefused(undefined));
  it('a relayed request with a body from another origin is refused', {}, () => expectOriginRefused('{}'));
});
