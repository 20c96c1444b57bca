import { test } from 'node:test';
import assert from 'node:assert/strict';
import { gunzipSync } from 'node:zlib';
import { RawConnection, rawRequest } from '../client.mjs';
import { withService } from './helpers.mjs';

test('scripted answers', async (t) => {
  const svc = await withService(t, { api: false });
  const send = (method, target, opts) => rawRequest(svc.port, svc.caPem, method, target, opts);
  t.beforeEach(() => svc.control.reset());

  await t.test('shapes of answers', async (st) => {
    const cases = [
      {
        name: 'status, headers in order, two Set-Cookie',
        script: {
          status: 201,
          headers: [['X-First', '1'], ['Set-Cookie', 'a=1; Secure; HttpOnly'], ['set-cookie', 'b=2; Path=/'], ['X-Last', '2']],
          body: 'made',
        },
        check: (r) => {
          assert.equal(r.status, 201);
          assert.deepEqual(r.headers.slice(0, 4), [['X-First', '1'], ['Set-Cookie', 'a=1; Secure; HttpOnly'], ['set-cookie', 'b=2; Path=/'], ['X-Last', '2']]);
          assert.equal(r.header('content-length'), '4');
          assert.equal(r.text(), 'made');
        },
      },
      {
        name: 'base64 body',
        script: { bodyBase64: Buffer.from([1, 2, 3, 250]).toString('base64') },
        check: (r) => assert.deepEqual([...r.body], [1, 2, 3, 250]),
      },
      {
        name: 'json body gets its content type',
        script: { status: 404, json: { error: 'nope' } },
        check: (r) => {
          assert.equal(r.header('content-type'), 'application/json; charset=utf-8');
          assert.deepEqual(r.json(), { error: 'nope' });
        },
      },
      {
        name: 'chunked in pieces',
        script: { chunks: [{ text: 'ab' }, { text: 'cde', delayMs: 20 }] },
        check: (r) => {
          assert.equal(r.framing, 'chunked');
          assert.equal(r.header('content-length'), undefined);
          assert.equal(r.text(), 'abcde');
        },
      },
      {
        name: 'both Transfer-Encoding and Content-Length',
        script: { framing: 'both', chunks: ['xy', 'z'] },
        check: (r) => {
          assert.equal(r.header('transfer-encoding'), 'chunked');
          assert.equal(r.header('content-length'), '3');
          assert.equal(r.text(), 'xyz');
        },
      },
      {
        name: 'gzip',
        script: { gzip: true, body: 'squeezed '.repeat(50) },
        check: (r) => {
          assert.equal(r.header('content-encoding'), 'gzip');
          assert.equal(Number(r.header('content-length')), r.body.length);
          assert.equal(gunzipSync(r.body).toString(), 'squeezed '.repeat(50));
        },
      },
      {
        name: 'gzip in chunks',
        script: { gzip: true, chunks: ['one ', 'two'] },
        check: (r) => assert.equal(gunzipSync(r.body).toString(), 'one two'),
      },
      {
        name: 'redirect',
        script: { status: 302, location: '/elsewhere?x=1' },
        check: (r) => {
          assert.equal(r.status, 302);
          assert.equal(r.header('location'), '/elsewhere?x=1');
        },
      },
      {
        name: 'early hints with their own cookie',
        script: {
          earlyHints: [{ headers: [['Link', '</a.css>; rel=preload'], ['Set-Cookie', 'hint=1']] }],
          headers: [['Set-Cookie', 'final=1']],
          body: 'ok',
        },
        check: (r) => {
          assert.deepEqual(r.interim, [{ status: 103, headers: [['Link', '</a.css>; rel=preload'], ['Set-Cookie', 'hint=1']] }]);
          assert.equal(r.status, 200);
          assert.equal(r.header('set-cookie'), 'final=1');
        },
      },
      {
        name: 'close-delimited body',
        script: { framing: 'none', body: 'until the end' },
        check: (r) => {
          assert.equal(r.framing, 'close');
          assert.equal(r.header('connection'), 'close');
          assert.equal(r.text(), 'until the end');
        },
      },
    ];
    for (const c of cases) {
      await st.test(c.name, async () => {
        await svc.control.script({ path: '/api/shape', ...c.script });
        c.check(await send('GET', '/api/shape'));
      });
    }
  });

  await t.test('matching: exact path, prefix, target, method, times and persist', async () => {
    await svc.control.script([
      { path: '/api/a', method: 'POST', status: 201, times: 2 },
      { prefix: '/api/pre/', status: 202 },
      { target: '/api/q?x=1', status: 203 },
      { path: '/api/always', status: 204, persist: true },
    ]);
    const statuses = [];
    for (const [m, target] of [
      ['GET', '/api/a'], ['POST', '/api/a?ignored=1'], ['POST', '/api/a'], ['POST', '/api/a'],
      ['GET', '/api/pre/deep/x'], ['GET', '/api/pre/again'],
      ['GET', '/api/q?x=2'], ['GET', '/api/q?x=1'],
      ['GET', '/api/always'], ['GET', '/api/always'], ['GET', '/api/always'],
    ]) {
      statuses.push((await send(m, target)).status);
    }
    assert.deepEqual(statuses, [200, 201, 201, 200, 202, 200, 200, 203, 204, 204, 204]);
    const log = await svc.control.log();
    assert.deepEqual(log.map((e) => e.answeredBy), ['echo', 'script', 'script', 'echo', 'script', 'echo', 'echo', 'script', 'script', 'script', 'script']);
  });

  await t.test('scripts queue in order for one path', async () => {
    await svc.control.script([{ path: '/api/q', status: 502 }, { path: '/api/q', status: 502 }, { path: '/api/q', status: 200, body: 'third' }]);
    const got = [];
    for (let i = 0; i < 4; i++) got.push((await send('GET', '/api/q')).status);
    assert.deepEqual(got, [502, 502, 200, 200]);
  });

  await t.test('a delay holds the head back', async () => {
    await svc.control.script({ path: '/api/slow', delayMs: 150, body: 'late' });
    const started = Date.now();
    const r = await send('GET', '/api/slow');
    assert.equal(r.text(), 'late');
    assert.ok(Date.now() - started >= 140);
  });

  await t.test('a pass-through script delays the echo', async () => {
    await svc.control.script({ path: '/api/pass', pass: true, delayMs: 100 });
    const started = Date.now();
    const r = await send('GET', '/api/pass');
    assert.equal(r.json().target, '/api/pass');
    assert.ok(Date.now() - started >= 90);
  });

  await t.test('a reset in the middle of the body', async () => {
    await svc.control.script({ path: '/api/cut', body: 'x'.repeat(100), abort: { afterBytes: 10 } });
    const c = await RawConnection.open(svc.port, { ca: svc.caPem });
    t.after(() => c.close());
    c.send('GET /api/cut HTTP/1.1\r\nHost: x\r\n\r\n');
    const head = (await c.reader.until(Buffer.from('\r\n\r\n'), 4096)).toString();
    assert.match(head, /Content-Length: 100/);
    assert.equal(await c.reader.waitData(), true);
    await assert.rejects(c.reader.exact(100));
    assert.ok(c.reader.length <= 10);
  });

  await t.test('a stalled answer never comes; the next connection is served', async () => {
    await svc.control.script({ path: '/api/stall', stall: true });
    const c = await RawConnection.open(svc.port, { ca: svc.caPem });
    t.after(() => c.close());
    c.send('GET /api/stall HTTP/1.1\r\nHost: x\r\n\r\n');
    await svc.control.waitForRequests(1);
    assert.equal((await send('GET', '/api/next')).status, 200);
    assert.equal(c.reader.length, 0);
  });

  await t.test('bad scripts are refused', async () => {
    await assert.rejects(svc.control.script({ status: 200 }), /400/);
  });
});
