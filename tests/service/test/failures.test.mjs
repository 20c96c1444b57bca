import { test } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import tls from 'node:tls';
import { RawConnection, rawRequest } from '../client.mjs';
import { withService } from './helpers.mjs';

// Resolves with how a connection attempt ended: 'refused', 'reset',
// 'no-answer' (nothing within `quietMs`), 'secure' or another error code.
function attempt(port, { tlsOptions, quietMs = 300 } = {}) {
  return new Promise((resolve) => {
    const socket = tlsOptions ? tls.connect({ host: '127.0.0.1', port, ...tlsOptions }) : net.connect(port, '127.0.0.1');
    socket.setTimeout(quietMs, () => {
      socket.destroy();
      resolve('no-answer');
    });
    socket.once('secureConnect', () => {
      socket.destroy();
      resolve('secure');
    });
    socket.once('error', (err) => {
      resolve({ ECONNREFUSED: 'refused', ECONNRESET: 'reset' }[err.code] ?? err.code);
    });
  });
}

test('failure modes', async (t) => {
  const svc = await withService(t, { api: false });
  const tlsOptions = { ca: svc.caPem };
  t.afterEach(() => svc.control.fail('none'));

  await t.test('refuse closes the port; none opens it again on the same port', async () => {
    await svc.control.fail('refuse');
    assert.equal(await attempt(svc.port, { tlsOptions }), 'refused');
    await svc.control.fail('none');
    assert.equal((await rawRequest(svc.port, svc.caPem, 'GET', '/api')).status, 200);
  });

  await t.test('a free port has nothing on it', async () => {
    const port = await svc.control.freePort();
    assert.notEqual(port, svc.port);
    assert.equal(await attempt(port), 'refused');
  });

  await t.test('reset answers a connection with RST', async () => {
    await svc.control.fail('reset');
    assert.equal(await attempt(svc.port, { tlsOptions }), 'reset');
  });

  await t.test('stall-tcp accepts but never does the TLS handshake', async () => {
    await svc.control.fail('stall-tcp');
    const before = (await svc.control.call('GET', '/health')).connections;
    assert.equal(await attempt(svc.port, { tlsOptions }), 'no-answer');
    assert.equal((await svc.control.call('GET', '/health')).connections, before + 1);
  });

  await t.test('stall-tls completes the handshake, reads and logs the request, never answers', async () => {
    await svc.control.reset();
    await svc.control.fail('stall-tls');
    const c = await RawConnection.open(svc.port, { ca: svc.caPem });
    t.after(() => c.close());
    c.send('GET /api/stuck HTTP/1.1\r\nHost: x\r\n\r\n');
    await svc.control.waitForRequests(1);
    const [entry] = await svc.control.log();
    assert.equal(entry.target, '/api/stuck');
    assert.equal(entry.answeredBy, 'stall');
    assert.equal(c.reader.length, 0);
  });

  await t.test('a fail mode drops pooled connections', async () => {
    const c = await RawConnection.open(svc.port, { ca: svc.caPem });
    t.after(() => c.close());
    assert.equal((await c.request('GET', '/api')).status, 200);
    await svc.control.fail('refuse');
    assert.equal(await c.reader.waitData(), false);
  });

  await t.test('unknown modes are refused', async () => {
    await assert.rejects(svc.control.fail('explode'), /400/);
  });
});
