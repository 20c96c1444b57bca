// The relay through the real program to the stand-in service, both inside the test's namespace:
// what a page's request looks like when it reaches the service (target, method, headers, body).
// The service's request log shows each request exactly as it arrived.
import { describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Sandbox } from './lib/sandbox.mjs';
import { trackedTests } from './lib/tracked.mjs';
import { waitFor } from './lib/wait.mjs';
import { missingProgram } from './lib/paths.mjs';
import { UNREACHABLE_BODY, ORIGIN, waitForServer } from './lib/quib.mjs';
import { SERVICE_ORIGIN, startService, missingService, headerValues as values } from './lib/service.mjs';

const skip = missingProgram() ?? missingService();

describe('relay to the service: the request', { skip }, () => {
  let sb;
  let proc;
  let control;
  const { it, state } = trackedTests();
  let seq = 0;
  // A target no other request uses, so its log entry is its own.
  const fresh = (path = '/api/v1/probe') => `${path}${path.includes('?') ? '&' : '?'}n=${++seq}`;

  before(async () => {
    sb = await Sandbox.create('relay-request');
    ({ control } = await startService(sb));
    proc = sb.startProgram(['--background']);
    await waitForServer(sb, proc);
  });

  after(async () => {
    await sb?.close({ keepLogs: state.failed || !proc?.running || process.env.QUIB_E2E_KEEP === '1' });
  });

  it('a page request reaches the service as if sent from its own origin', async () => {
    const answer = await sb.request({
      target: '/api/v1/rooms?page=2',
      headers: [
        ['Origin', ORIGIN],
        ['Referer', `${ORIGIN}/library`],
        ['Cookie', 'session=abc'],
        ['X-Quib-Test', 'kept'],
        ['X-Twice', '1'],
        ['X-Twice', '2'],
        ['Authorization', 'Bearer t0ken'],
        ['User-Agent', 'QuibTest/1'],
        ['Connection', 'keep-alive'],
        ['Keep-Alive', 'timeout=5'],
        ['TE', 'trailers'],
        ['Trailer', 'X-Later'],
        ['Proxy-Connection', 'keep-alive'],
        ['Proxy-Authorization', 'Basic eDp5'],
      ],
    });
    assert.notEqual(answer.body.toString(), UNREACHABLE_BODY, 'the relay did not reach the service');

    const entry = await control.requestFor('/api/v1/rooms?page=2');
    assert.equal(entry.method, 'GET');
    assert.deepEqual(values(entry.headers, 'origin'), [SERVICE_ORIGIN]);
    assert.deepEqual(values(entry.headers, 'referer'), [`${SERVICE_ORIGIN}/`]);
    assert.deepEqual(values(entry.headers, 'host'), ['127.0.0.1:3443']);
    assert.deepEqual(values(entry.headers, 'cookie'), ['session=abc']);
    assert.deepEqual(values(entry.headers, 'x-quib-test'), ['kept']);
    assert.deepEqual(values(entry.headers, 'x-twice'), ['1', '2']);
    assert.deepEqual(values(entry.headers, 'authorization'), ['Bearer t0ken']);
    assert.deepEqual(values(entry.headers, 'user-agent'), ['QuibTest/1']);
    assert.deepEqual(values(entry.headers, 'accept'), ['*/*']);
    for (const name of ['connection', 'keep-alive', 'te', 'trailer', 'proxy-connection', 'proxy-authorization', 'content-length', 'transfer-encoding'])
      assert.deepEqual(values(entry.headers, name), [], `${name} was forwarded`);
    assert.equal(entry.bodyLength, 0);
  });

  it('Origin and Referer are set when the page sends none; the page\'s Accept is kept', async () => {
    const target = fresh();
    await sb.request({ target, headers: { Accept: 'application/json', 'Accept-Encoding': 'gzip, br' } });
    const entry = await control.requestFor(target);
    assert.deepEqual(values(entry.headers, 'origin'), [SERVICE_ORIGIN]);
    assert.deepEqual(values(entry.headers, 'referer'), [`${SERVICE_ORIGIN}/`]);
    assert.deepEqual(values(entry.headers, 'accept'), ['application/json']);
    assert.deepEqual(values(entry.headers, 'accept-encoding'), ['gzip, br']);
  });

  // Targets reach the service byte for byte: neither decoded nor normalised.
  const targets = [
    '/api',
    '/api/',
    '/api/v1/rooms?q=a%20b&x=%2F&y=',
    '/api/v1/a%2Fb/%41',
    '/api//v1//rooms',
    '/api/v1/rooms?',
    '/api/v1/rooms?a?b=/c',
    '/_nuvas?url=%2Flibrary',
  ];

  it('the target goes out exactly as received', async () => {
    for (const target of targets) {
      const r = await sb.request({ target });
      assert.notEqual(r.body.toString(), UNREACHABLE_BODY, `${target} was not relayed`);
      const entry = await control.requestFor(target);
      assert.equal(entry.target, target);
    }
  });

  it('every method goes out unchanged', async () => {
    for (const method of ['GET', 'HEAD', 'POST', 'PUT', 'PATCH', 'DELETE', 'OPTIONS']) {
      const target = fresh(`/api/v1/method-${method.toLowerCase()}`);
      const r = await sb.request({ method, target });
      assert.equal(r.status, 200, `${method} ${target}: ${r.status} ${r.body.toString().slice(0, 200)}`);
      if (method === 'HEAD') assert.equal(r.body.length, 0, 'HEAD answer with a body');
      const entry = await control.requestFor(target);
      assert.equal(entry.method, method);
      assert.deepEqual(values(entry.headers, 'origin'), [SERVICE_ORIGIN], method);
    }
  });

  // [method, body sent, what the service gets]
  const bodies = [
    ['GET', '{"ignored":true}', null],
    ['HEAD', 'ignored', null],
    ['POST', '{"name":"Room one","x":[1,2,3]}', 'same'],
    ['PUT', Buffer.from(Array.from({ length: 256 }, (_, i) => i)), 'same'],
    ['PATCH', Buffer.alloc(300_000, 'ab'), 'same'],
    ['DELETE', 'gone', 'same'],
    ['POST', '', 'same'],
  ];

  it('a GET or HEAD body is dropped; other bodies keep their bytes and length', async () => {
    const conn = sb.http();
    try {
      for (const [method, body, expect] of bodies) {
        const target = fresh(`/api/v1/body-${method.toLowerCase()}`);
        const sent = Buffer.from(body);
        const r = await conn.send({ method, target, body: sent, headers: { 'Content-Type': 'application/octet-stream' } });
        assert.equal(r.status, 200, `${method} ${target}: ${r.status}`);
        const entry = await control.requestFor(target);
        const got = Buffer.from(entry.body, 'base64');
        const what = `${method} with ${sent.length} bytes`;
        if (expect === null) {
          assert.equal(entry.bodyLength, 0, `${what}: the service got a body`);
          assert.deepEqual(values(entry.headers, 'content-length').filter((v) => v !== '0'), [], what);
          assert.deepEqual(values(entry.headers, 'transfer-encoding'), [], what);
        } else {
          assert.equal(entry.framing, 'content-length', `${what}: framing ${entry.framing}`);
          assert.deepEqual(values(entry.headers, 'content-length'), [String(sent.length)], what);
          assert.ok(got.equals(sent), `${what}: the service got other bytes (${got.length})`);
          assert.deepEqual(values(entry.headers, 'content-type'), ['application/octet-stream'], what);
        }
      }
    } finally {
      conn.close();
    }
  });

  it('a chunked upload goes on piece by piece as it arrives', async () => {
    const target = fresh('/api/v1/upload');
    const pieces = ['first-', 'second piece-', 'and the third, longest piece'];
    const socket = sb.connect(3018);
    try {
      const received = [];
      socket.on('data', (c) => received.push(c));
      socket.write(`POST ${target} HTTP/1.1\r\nHost: localhost:3018\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n`);
      // The pieces are spread out in time: a relay that streams hands each one on by itself.
      for (const piece of pieces) {
        socket.write(`${Buffer.byteLength(piece).toString(16)}\r\n${piece}\r\n`);
        await new Promise((resolve) => setTimeout(resolve, 250));
      }
      socket.write('0\r\n\r\n');
      await waitFor(() => Buffer.concat(received).includes('\r\n\r\n'), { timeoutMs: 10_000, what: 'the answer to the upload' });
      assert.match(Buffer.concat(received).toString('latin1'), /^HTTP\/1\.1 200 /);
    } finally {
      socket.destroy();
    }
    const entry = await control.requestFor(target);
    assert.equal(Buffer.from(entry.body, 'base64').toString(), pieces.join(''));
    assert.equal(entry.framing, 'chunked', `framing ${entry.framing}`);
    assert.deepEqual(values(entry.headers, 'content-length'), []);
    assert.ok(entry.chunkSizes.length >= pieces.length,
      `the service got the upload in ${JSON.stringify(entry.chunkSizes)}: it was held back, not streamed`);
  });

  // Refused before the relay: nothing reaches the service.
  const foreign = [
    ['GET', { Origin: 'https://evil.example' }],
    ['POST', { Origin: 'https://evil.example' }, '{}'],
    ['GET', { 'Sec-Fetch-Site': 'cross-site' }],
    ['POST', { 'Sec-Fetch-Site': 'cross-site' }, '{}'],
    ['DELETE', { Origin: 'https://evil.example', 'Sec-Fetch-Site': 'cross-site' }],
    ['GET', { Origin: SERVICE_ORIGIN }],
  ];

  it('a request from another origin or another site is refused with 403 and never relayed', async () => {
    for (const [method, headers, body] of foreign) {
      const target = fresh('/api/v1/foreign');
      const r = await sb.request({ method, target, headers, body });
      assert.equal(r.status, 403, `${method} ${JSON.stringify(headers)}: ${r.status}`);
      assert.equal(r.body.length, 0);
      assert.deepEqual(await control.requestsFor(target), [], `${method} ${JSON.stringify(headers)} reached the service`);
    }
    const target = fresh('/api/v1/foreign');
    const same = await sb.request({ target, headers: { Origin: ORIGIN, 'Sec-Fetch-Site': 'same-origin' } });
    assert.equal(same.status, 200, 'a same-origin request must be relayed');
    assert.equal((await control.requestsFor(target)).length, 1);
  });
});
