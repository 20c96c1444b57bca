// The relay through the real program to the stand-in service: what the page gets back. Each case
// queues a scripted answer at the service and reads the program's answer byte for byte.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import zlib from 'node:zlib';
import { Sandbox } from './lib/sandbox.mjs';
import { trackedTests } from './lib/tracked.mjs';
import { missingProgram } from './lib/paths.mjs';
import { waitForServer } from './lib/quib.mjs';
import { startService, missingService, headerValues as values } from './lib/service.mjs';

const skip = missingProgram() ?? missingService();

describe('relay to the service: the answer', { skip }, () => {
  let sb;
  let proc;
  let control;
  const { it, state } = trackedTests();
  let seq = 0;

  before(async () => {
    sb = await Sandbox.create('relay-answers');
    ({ control } = await startService(sb));
    proc = sb.startProgram(['--background']);
    await waitForServer(sb, proc);
  });

  after(async () => {
    await sb?.close({ keepLogs: state.failed || !proc?.running || process.env.QUIB_E2E_KEEP === '1' });
  });

  /** Queues `answer` for a path of its own and requests it; returns the page's answer. */
  async function relayed(answer, { method = 'GET', conn, headers } = {}) {
    const target = `/api/v1/scripted/${++seq}`;
    await control.script({ path: target, ...answer });
    const req = { method, target, headers };
    return conn ? conn.send(req) : sb.request(req);
  }

  it('Set-Cookie values: one header each, Secure dropped, the rest byte for byte', async () => {
    // [sent by the service, what the page gets (null: dropped)]
    const cookies = [
      ['a=b; Secure; HttpOnly', 'a=b; HttpOnly'],
      ['c=d; Path=/', 'c=d; Path=/'],
      ['e=f;secure', 'e=f'],
      ['g=h; SECURE ; Path=/x; SameSite=Lax', 'g=h; Path=/x; SameSite=Lax'],
      ['i=j; Path=/;', 'i=j; Path=/;'],
      ['k=l; Secure=1; Max-Age=60', 'k=l; Secure=1; Max-Age=60'],
      ['m=n;\tSecure\t; Domain=localhost', 'm=n; Domain=localhost'],
      ['o=p; Expires=Wed, 21 Oct 2037 07:28:00 GMT; Secure', 'o=p; Expires=Wed, 21 Oct 2037 07:28:00 GMT'],
      ['q=\u00e9t\u00e9; Path=/', null],
      ['r=s\u007f; Path=/', null],
      ['t=u;\tPath=/', 't=u;\tPath=/'],
    ];
    const r = await relayed({ headers: [...cookies.map(([v]) => ['Set-Cookie', v]), ['X-After', 'kept']], body: 'ok' });
    assert.equal(r.status, 200);
    assert.deepEqual(values(r.rawHeaders, 'set-cookie'), cookies.map(([, want]) => want).filter((w) => w !== null));
    assert.deepEqual(values(r.rawHeaders, 'x-after'), ['kept'], 'a dropped cookie takes nothing else with it');
    assert.equal(r.body.toString(), 'ok');
  });

  it('the service\'s cookie for a new session loses only its Secure part', async () => {
    const r = await sb.request({ target: '/api/v3/rooms/public' });
    const [cookie, ...more] = values(r.rawHeaders, 'set-cookie');
    assert.equal(more.length, 0);
    assert.match(cookie, /^quib_sid=[^;]+; Path=\/; HttpOnly; SameSite=Lax; Max-Age=31536000$/);
  });

  it('redirects are passed through, not followed', async () => {
    for (const status of [301, 302, 303, 307, 308]) {
      const elsewhere = `/api/v1/elsewhere/${++seq}`;
      const r = await relayed({ status, location: elsewhere, body: 'moved' });
      assert.equal(r.status, status);
      assert.equal(r.headers.location, elsewhere, `${status} Location`);
      assert.equal(r.body.toString(), 'moved', `${status} body`);
      assert.deepEqual(await control.requestsFor(elsewhere), [], `the relay followed the ${status}`);
    }
  });

  it('status codes and reasons of the service pass through, with their headers in order', async () => {
    const cases = [
      { status: 201, body: 'made' },
      { status: 204 },
      { status: 304, headers: [['ETag', '"v1"']] },
      { status: 400, json: { error: 'bad' } },
      { status: 403, json: { error: 'no' } },
      { status: 404, json: { error: 'Not Found' } },
      { status: 429, retryAfter: 90, apiError: { error: 'rate_limited', message: 'Slow down.' } },
      { status: 500, body: 'boom' },
      { status: 502, body: 'the service\'s own 502' },
      { status: 503, headers: [['Retry-After', '5']], body: 'later' },
      { status: 200, earlyHints: [{ status: 103, headers: [['Link', '</a.css>; rel=preload']] }], body: 'after hints' },
    ];
    const conn = sb.http();
    try {
      for (const c of cases) {
        const r = await relayed({ ...c, headers: [['X-Order', 'one'], ...(c.headers ?? []), ['X-Order', 'two']] }, { conn });
        const what = `scripted ${c.status}`;
        assert.equal(r.status, c.status, what);
        assert.deepEqual(values(r.rawHeaders, 'x-order'), ['one', 'two'], what);
        for (const [name, value] of c.headers ?? []) assert.deepEqual(values(r.rawHeaders, name.toLowerCase()), [value], what);
        if (c.retryAfter) assert.equal(r.headers['retry-after'], String(c.retryAfter), what);
        const want = c.body ?? (c.json ? JSON.stringify(c.json) : c.apiError ? undefined : '');
        if (want !== undefined) assert.equal(r.body.toString(), want, what);
        if (c.apiError) assert.equal(JSON.parse(r.body).error, 'rate_limited');
        if (c.json || c.apiError) assert.equal(r.headers['content-type'], 'application/json; charset=utf-8', what);
      }
    } finally {
      conn.close();
    }
  });

  it('a head that cannot be passed on (a Set-Cookie longer than a field holds) gives an empty 502 on a kept connection', async () => {
    const conn = sb.http();
    try {
      const r = await relayed({ headers: [['Set-Cookie', `big=${'c'.repeat(70_000)}`], ['X-After', 'one']], body: 'ok' }, { conn });
      assert.equal(r.status, 502);
      assert.equal(r.body.length, 0);
      assert.deepEqual(values(r.rawHeaders, 'set-cookie'), []);
      assert.deepEqual(values(r.rawHeaders, 'x-after'), []);
      // The same connection carries the next answer, whose unknown status keeps the service's reason.
      const next = await relayed({ status: 570, reason: 'Custom Thing', body: 'after' }, { conn });
      assert.equal(next.status, 570);
      assert.equal(next.reason, 'Custom Thing');
      assert.equal(next.body.toString(), 'after');
    } finally {
      conn.close();
    }
  });

  it('a gzip body arrives undecoded, byte for byte, with its Content-Encoding', async () => {
    const text = JSON.stringify({ rooms: Array.from({ length: 200 }, (_, i) => ({ id: `room-${i}`, name: `Room ${i}` })) });
    const gz = zlib.gzipSync(Buffer.from(text), { level: 9 });
    const r = await relayed({ headers: [['Content-Encoding', 'gzip'], ['Content-Type', 'application/json']], bodyBase64: gz.toString('base64') },
      { headers: { 'Accept-Encoding': 'gzip' } });
    assert.equal(r.headers['content-encoding'], 'gzip');
    assert.equal(r.headers['content-length'], String(gz.length));
    assert.ok(r.body.equals(gz), `the page got ${r.body.length} other bytes instead of the ${gz.length} gzip bytes`);

    // Also when the service codes it on the fly and sends it chunked.
    const chunked = await relayed({ chunks: [text.slice(0, 1000), { text: text.slice(1000), delayMs: 20 }], gzip: true });
    assert.equal(chunked.headers['content-encoding'], 'gzip');
    assert.equal(zlib.gunzipSync(chunked.body).toString(), text);
  });

  it('framing: the service\'s Content-Length passes, its chunked coding is replaced by the program\'s own', async () => {
    const body = 'x'.repeat(70_000);
    const conn = sb.http();
    try {
      // [script, Content-Length the page may see]
      const cases = [
        [{ body, framing: 'content-length' }, String(body.length)],
        [{ chunks: [body.slice(0, 5), { text: body.slice(5, 40_000), delayMs: 30 }, body.slice(40_000)] }, undefined],
        [{ body, framing: 'both' }, undefined],
        [{ body, framing: 'none' }, undefined],
      ];
      for (const [script, length] of cases) {
        const r = await relayed(script, { conn });
        const what = `framing ${script.framing ?? 'chunked'}`;
        assert.equal(r.status, 200, what);
        assert.equal(r.body.toString(), body, what);
        assert.equal(r.headers['content-length'], length, what);
        if (length === undefined) assert.equal(r.headers['transfer-encoding'], 'chunked', `${what}: the page's answer is chunked`);
      }
      // Every answer above left the page's connection usable.
      const last = await relayed({ body: 'still open' }, { conn });
      assert.equal(last.body.toString(), 'still open');
    } finally {
      conn.close();
    }
  });

  it('the service\'s hop-by-hop headers stay behind; its own headers pass', async () => {
    const conn = sb.http();
    try {
      const r = await relayed({
        headers: [
          ['Connection', 'X-Private'], ['Keep-Alive', 'timeout=1'], ['X-Private', 'p'], ['Proxy-Authenticate', 'Basic'],
          ['Trailer', 'X-Sum'], ['Upgrade', 'h2c'], ['X-_nuvas-Redirect', '/library'], ['Cache-Control', 'no-store'],
          ['Access-Control-Allow-Origin', '*'],
        ],
        body: 'ok',
      }, { conn });
      for (const name of ['keep-alive', 'proxy-authenticate', 'trailer', 'upgrade'])
        assert.deepEqual(values(r.rawHeaders, name), [], `${name} reached the page`);
      assert.ok(!/x-private/i.test(r.headers.connection ?? ''), `Connection: ${r.headers.connection}`);
      assert.equal(r.headers['x-_nuvas-redirect'], '/library');
      assert.equal(r.headers['cache-control'], 'no-store');
      assert.equal(r.headers['access-control-allow-origin'], '*');
      // The service's "Connection: close" is its own business: the page's connection stays.
      await relayed({ headers: [['Connection', 'close']], body: 'one', close: true }, { conn });
      const next = await relayed({ body: 'two' }, { conn });
      assert.equal(next.body.toString(), 'two');
    } finally {
      conn.close();
    }
  });

  it('the route-data redirect of the service reaches the page', async () => {
    const r = await sb.request({ target: '/_nuvas?url=%2Ffeatures%2Fcreate' });
    assert.equal(r.status, 204);
    assert.ok(r.headers['x-_nuvas-redirect'], `headers: ${JSON.stringify(r.rawHeaders)}`);
  });

  it('HEAD gets the service\'s head and no body; the connection stays in step', async () => {
    const conn = sb.http();
    try {
      const target = `/api/v1/scripted/${++seq}`;
      await control.script({ path: target, method: 'HEAD', headers: [['Content-Length', '12345'], ['Content-Type', 'text/plain']], rawFraming: true });
      const head = await conn.send({ method: 'HEAD', target });
      assert.equal(head.status, 200);
      assert.equal(head.headers['content-length'], '12345');
      const next = await relayed({ body: 'next' }, { conn });
      assert.equal(next.body.toString(), 'next', 'the HEAD answer left bytes on the connection');
    } finally {
      conn.close();
    }
  });

  it('an answer whose head cannot be passed on gives an empty 502, none of its fields', async () => {
    const heads = [
      ['two different lengths', { headers: [['Content-Length', '2'], ['Content-Length', '5']], body: 'ok', rawFraming: true }],
      ['a bare CR in a value', { headers: [['X-A', 'a\rSet-Cookie: evil=1']], body: 'ok' }],
      ['a bare LF in a value', { headers: [['X-A', 'a\nSet-Cookie: evil=1']], body: 'ok' }],
      ['a NUL in a value', { headers: [['X-A', 'a\u0000b']], body: 'ok' }],
      ['a name with a space', { headers: [['X Bad', 'b']], body: 'ok' }],
      ['a name with a control character', { headers: [['X\u0001Bad', 'b']], body: 'ok' }],
    ];
    const conn = sb.http();
    try {
      for (const [what, answer] of heads) {
        const r = await relayed(answer, { conn });
        assert.equal(r.status, 502, `${what}: ${r.status} ${JSON.stringify(r.rawHeaders)}`);
        assert.equal(r.body.length, 0, `${what}: body ${r.body.toString()}`);
        const names = r.rawHeaders.map(([n]) => n.toLowerCase());
        assert.deepEqual(names.filter((n) => !['content-length', 'date', 'connection'].includes(n)), [], `${what}: fields`);
      }
      const next = await relayed({ body: 'next' }, { conn });
      assert.equal(next.body.toString(), 'next', 'the connection is still in step');
    } finally {
      conn.close();
    }
  });

  it('a body cut short by the service ends the page\'s answer early by closing', async () => {
    const conn = sb.http();
    try {
      const body = 'y'.repeat(50_000);
      const r = await relayed({ body, contentLength: body.length, abort: { afterBytes: 10_000, mode: 'reset' } }, { conn })
        .then((answer) => ({ answer }), (error) => ({ error }));
      if (r.answer) assert.ok(r.answer.closed || r.answer.body.length < body.length, 'the page got a complete answer');
      else assert.match(r.error.message, /closed in the middle of a response/);
      assert.equal(await conn.closedByServer(5_000), true, 'the page\'s connection stayed open after a cut answer');
    } finally {
      conn.close();
    }
    // Other requests are not affected.
    const after = await relayed({ body: 'fine' });
    assert.equal(after.body.toString(), 'fine');
  });
});
