import { test } from 'node:test';
import assert from 'node:assert/strict';
import { RawConnection, rawRequest } from '../client.mjs';
import { withService } from './helpers.mjs';

test('echo', async (t) => {
  const svc = await withService(t, { api: false });
  const echo = (method, target, opts) => rawRequest(svc.port, svc.caPem, method, target, opts).then((r) => r.json());

  await t.test('keeps the raw target, header order and duplicate headers', async () => {
    const headers = [['X-B', 'one'], ['Cookie', 'a=1'], ['x-b', 'two'], ['Cookie', 'b=2']];
    const r = await echo('GET', '/api/./x?y=%2e', { headers });
    assert.equal(r.method, 'GET');
    assert.equal(r.target, '/api/./x?y=%2e');
    assert.equal(r.httpVersion, '1.1');
    assert.deepEqual(r.headers, [['Host', 'localhost'], ...headers]);
    assert.equal(r.framing, 'none');
    assert.equal(r.bodyLength, 0);
  });

  await t.test('reports the body and its framing', async () => {
    const cases = [
      { name: 'content-length', headers: [], raw: undefined, body: 'hello', framing: 'content-length' },
      {
        name: 'chunked',
        headers: [['Transfer-Encoding', 'chunked']],
        raw: Buffer.from('3\r\nhel\r\n2\r\nlo\r\n0\r\n\r\n'),
        body: 'hello',
        framing: 'chunked',
        chunkSizes: [3, 2],
      },
      { name: 'binary', headers: [], body: Buffer.from([0, 255, 10, 13]), framing: 'content-length' },
    ];
    for (const c of cases) {
      const r = await echo('POST', '/api/v1/upload', { headers: c.headers, raw: c.raw, body: c.raw ? undefined : c.body });
      assert.equal(r.framing, c.framing, c.name);
      assert.equal(Buffer.from(r.body, 'base64').toString('latin1'), Buffer.from(c.body).toString('latin1'), c.name);
      assert.equal(r.bodyLength, Buffer.from(c.body).length, c.name);
      if (c.chunkSizes) assert.deepEqual(r.chunkSizes, c.chunkSizes);
    }
  });

  await t.test('answers every relayed path and no other', async () => {
    for (const target of ['/api', '/api/', '/_nuvas?url=%2Flibrary', '/api/v9/anything']) {
      assert.equal((await rawRequest(svc.port, svc.caPem, 'DELETE', target)).status, 200, target);
    }
    for (const target of ['/apix', '/_nuvas/x', '/']) {
      assert.equal((await rawRequest(svc.port, svc.caPem, 'GET', target)).status, 404, target);
    }
  });

  await t.test('numbers connections so that reuse shows', async () => {
    const a = await RawConnection.open(svc.port, { ca: svc.caPem });
    const b = await RawConnection.open(svc.port, { ca: svc.caPem });
    t.after(() => { a.close(); b.close(); });
    const first = (await a.request('GET', '/api/1')).json();
    const second = (await a.request('GET', '/api/2')).json();
    const other = (await b.request('GET', '/api/3')).json();
    assert.equal(first.connection, second.connection);
    assert.notEqual(first.connection, other.connection);
  });

  await t.test('answers 100 Continue before reading an expected body', async () => {
    const c = await RawConnection.open(svc.port, { ca: svc.caPem });
    t.after(() => c.close());
    c.send('POST /api/big HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n');
    const head = (await c.reader.until(Buffer.from('\r\n\r\n'), 1000)).toString();
    assert.match(head, /^HTTP\/1.1 100 Continue/);
    c.send('data');
    const { readResponse } = await import('../client.mjs');
    const res = await readResponse(c.reader);
    assert.equal(Buffer.from(res.json().body, 'base64').toString(), 'data');
  });

  await t.test('HEAD gets the head only; Connection: close ends the connection', async () => {
    const c = await RawConnection.open(svc.port, { ca: svc.caPem });
    t.after(() => c.close());
    const head = await c.request('HEAD', '/api/h');
    assert.equal(head.status, 200);
    assert.equal(head.body.length, 0);
    const last = await c.request('GET', '/api/h', { headers: [['Connection', 'close']] });
    assert.equal(last.status, 200);
    assert.equal(await c.reader.waitData(), false);
  });

  await t.test('logs every request with what answered it', async () => {
    await svc.control.reset();
    await rawRequest(svc.port, svc.caPem, 'PUT', '/api/logged', { body: '{"a":1}' });
    await rawRequest(svc.port, svc.caPem, 'GET', '/nowhere');
    const log = await svc.control.log();
    assert.deepEqual(log.map((e) => [e.seq, e.method, e.target, e.answeredBy, e.status]), [
      [1, 'PUT', '/api/logged', 'echo', 200],
      [2, 'GET', '/nowhere', 'not-found', 404],
    ]);
    assert.equal(Buffer.from(log[0].body, 'base64').toString(), '{"a":1}');
    assert.deepEqual((await svc.control.log(1)).map((e) => e.seq), [2]);
  });

  await t.test('a malformed request gets 400 and the connection closes', async () => {
    const c = await RawConnection.open(svc.port, { ca: svc.caPem });
    t.after(() => c.close());
    c.send('NOT A REQUEST\r\n\r\n');
    const { readResponse } = await import('../client.mjs');
    assert.equal((await readResponse(c.reader)).status, 400);
    assert.equal(await c.reader.waitData(), false);
  });
});
