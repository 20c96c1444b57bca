// Casting against a Cast device stood in for by packages that nobody here wrote (the castv2 server
// and the multicast-dns responder in tests/cast-device), inside the test's own network namespace:
// the device has 10.77.0.5 on one end of a veth pair there, with the multicast route on it, so the
// program finds it by mDNS and reaches it over real TLS with a self-signed certificate.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { withSandbox, step } from './lib/sandbox.mjs';
import { APP_ID, DEVICE, NS, PORT, skipCastDevice, startDevice } from './lib/cast-device.mjs';
import { waitFor } from './lib/wait.mjs';
import { startDriven, inPage } from './lib/commands-env.mjs';

const skip = skipCastDevice;

// The message as this sender must write it, field by field (protobuf wire format).
function wire(destination, namespace, payload) {
  const text = (key, s) => {
    const b = Buffer.from(s);
    const len = [];
    let n = b.length;
    do { len.push((n & 0x7f) | (n > 0x7f ? 0x80 : 0)); n >>= 7; } while (n);
    return Buffer.concat([Buffer.from([key, ...len]), b]);
  };
  return Buffer.concat([Buffer.from([0x08, 0x00]), text(0x12, 'sender-quib'), text(0x1a, destination),
    text(0x22, namespace), Buffer.from([0x28, 0x00]), text(0x32, payload)]).toString('hex');
}

// The page's device lists and session events, collected in the page.
const WATCH = `
  window.__cast = { lists: [], events: [] };
  window.quibDesktop.cast.startDiscovery((list) => window.__cast.lists.push(list)).then(() => done(true), (e) => done(String(e)));`;
const lists = (wd) => wd.execute('return window.__cast.lists');
const events = (wd) => wd.execute('return window.__cast.events');
const connect = (wd, id) => inPage(wd, `
  window.quibDesktop.cast.connect(arguments[0], (e) => window.__cast.events.push(e)).then(
    (v) => done({ ok: v }), (e) => done({ error: String(e) }));`, [id], { timeoutMs: 30_000 });
const send = (wd, text) => inPage(wd, `
  window.quibDesktop.cast.send(arguments[0]).then((v) => done({ ok: v }), (e) => done({ error: String(e) }));`, [text]);

describe('casting to a device on the local network', { skip }, () => {
  test('discovery, session, relay and ends', { timeout: 200_000 }, async (t) => {
    await withSandbox(t, async (sb) => {
      const device = await startDevice(sb);
      const { wd } = await startDriven(sb);

      await step(t, sb, 'the device list finds the device by mDNS', async () => {
        assert.equal(await inPage(wd, WATCH), true);
        const list = await waitFor(async () => (await lists(wd)).find((l) => l.length > 0), { timeoutMs: 20_000, what: 'a device list with the device' });
        assert.deepEqual(list, [DEVICE]);
        assert.deepEqual((await lists(wd))[0], [], 'the first list is sent at once, empty');
      });

      await step(t, sb, 'cast_send before a session', async () => {
        assert.deepEqual(await send(wd, '{}'), { error: 'Not casting' });
      });

      await step(t, sb, 'connect: CONNECT and LAUNCH byte-exact, the session identity from the receiver status', async () => {
        const answer = await connect(wd, DEVICE.id);
        assert.deepEqual(answer, { ok: { sessionId: 'cast-session-1', deviceId: DEVICE.id, deviceName: DEVICE.name } });
        const [first, second] = device.messages();
        assert.equal(first.raw, wire('receiver-0', NS.connection, '{"type":"CONNECT"}'));
        assert.equal(second.raw, wire('receiver-0', NS.receiver, `{"appId":"${APP_ID}","requestId":1,"type":"LAUNCH"}`));
        await device.waitForMessage((m) => m.destination === 'web-5' && m.namespace === NS.connection && m.data === '{"type":"CONNECT"}', 'CONNECT to the transport');
        await device.waitForMessage((m) => m.namespace === NS.heartbeat && m.data === '{"type":"PING"}', 'a PING');
      });

      await step(t, sb, 'page texts reach the application unchanged; its texts reach the page, JSON or not', async () => {
        const join = '{"type":"joinRoom","roomId":"r1","castToken":"secret-token","theme":"dark","timestamp":1}';
        assert.deepEqual(await send(wd, join), { ok: null });
        assert.deepEqual(await send(wd, '  {}  '), { ok: null });
        assert.deepEqual(await send(wd, '{} {}'), { error: 'Cast messages must be JSON' });
        assert.deepEqual(await send(wd, ' '.repeat(1_048_577)), { error: 'Cast message too large' });
        const got = await device.waitForMessage((m) => m.namespace === NS.custom && m.data === join, 'the page text');
        assert.equal(got.source, 'sender-quib');
        assert.equal(got.destination, 'web-5');
        await device.waitForMessage((m) => m.namespace === NS.custom && m.data === '  {}  ', 'the text with spaces');

        device.command({ send: ['web-5', 'sender-quib', NS.custom, 'plain text, not JSON'] });
        device.command({ send: ['web-5', 'sender-quib', NS.custom, '{"type":"ready","b":1,"a":2}'] });
        const seen = await waitFor(async () => {
          const e = await events(wd);
          return e.length >= 2 ? e : null;
        }, { what: 'two message events' });
        assert.deepEqual(seen, [{ type: 'message', data: 'plain text, not JSON' }, { type: 'message', data: '{"type":"ready","b":1,"a":2}' }]);
      });

      await step(t, sb, 'a PING from the device is answered', async () => {
        const before = device.messages().length;
        device.command({ send: ['receiver-0', 'sender-quib', NS.heartbeat, '{"type":"PING"}'] });
        await device.waitForMessage((m) => m.namespace === NS.heartbeat && m.data === '{"type":"PONG"}' && m.destination === 'receiver-0', 'a PONG');
        assert.ok(device.messages().length > before);
      });

      await step(t, sb, 'disconnect sends STOP and the two CLOSEs and ends with "stopped"', async () => {
        const before = device.messages().length;
        assert.equal(await inPage(wd, 'window.quibDesktop.cast.disconnect().then(() => done(true), (e) => done(String(e)));'), true);
        const closed = await waitFor(async () => (await events(wd)).find((e) => e.type === 'closed'), { what: 'the closed event' });
        assert.deepEqual(closed, { type: 'closed', reason: 'stopped' });
        const tail = await waitFor(() => {
          const m = device.messages().slice(before).filter((x) => x.namespace !== NS.heartbeat);
          return m.length >= 3 ? m : null;
        }, { what: 'the stop messages' });
        assert.deepEqual(tail.map((m) => [m.destination, m.namespace, m.data]), [
          ['receiver-0', NS.receiver, '{"requestId":2,"sessionId":"cast-session-1","type":"STOP"}'],
          ['web-5', NS.connection, '{"type":"CLOSE"}'],
          ['receiver-0', NS.connection, '{"type":"CLOSE"}'],
        ]);
        assert.deepEqual(await send(wd, '{}'), { error: 'Not casting' });
      });

      await step(t, sb, 'deeply nested messages from the device are dropped and the session goes on', async () => {
        await wd.execute('window.__cast.events = []');
        device.command({ silent: true });
        const before = device.messages().length;
        await wd.execute(`window.__connected = null;
          window.quibDesktop.cast.connect(arguments[0], (e) => window.__cast.events.push(e)).then(
            (v) => { window.__connected = { ok: v }; }, (e) => { window.__connected = { error: String(e) }; });`, [DEVICE.id]);
        await waitFor(() => device.messages().slice(before).find((m) => m.namespace === NS.receiver && m.data.includes('"LAUNCH"')), { what: 'the LAUNCH' });
        // 120,000 brackets on every namespace, before the application runs.
        const deep = '['.repeat(120_000) + ']'.repeat(120_000);
        for (const ns of [...Object.values(NS), 'urn:x-cast:other']) device.command({ send: ['receiver-0', 'sender-quib', ns, deep] });
        device.command({ send: ['receiver-0', 'sender-quib', NS.receiver, JSON.stringify({
          requestId: 1, type: 'RECEIVER_STATUS',
          status: { applications: [{ appId: APP_ID, sessionId: 'cast-session-2', transportId: 'web-5' }] },
        })] });
        const answer = await waitFor(() => wd.execute('return window.__connected'), { what: 'the connect answer' });
        assert.deepEqual(answer, { ok: { sessionId: 'cast-session-2', deviceId: DEVICE.id, deviceName: DEVICE.name } });
        device.command({ silent: false });
        device.command({ send: ['web-5', 'sender-quib', NS.custom, deep] });
        device.command({ send: ['web-5', 'sender-quib', NS.custom, 'after'] });
        await waitFor(async () => (await events(wd)).length >= 1, { what: 'a message event' });
        assert.deepEqual(await events(wd), [{ type: 'message', data: 'after' }]);
        assert.equal(await inPage(wd, 'window.quibDesktop.cast.disconnect().then(() => done(true), (e) => done(String(e)));'), true);
        await waitFor(async () => (await events(wd)).find((e) => e.type === 'closed'), { what: 'the closed event' });
      });

      await step(t, sb, 'a silent device ends the session after more than 20 seconds', { timeout: 60_000 }, async () => {
        await wd.execute('window.__cast.events = []');
        assert.ok((await connect(wd, DEVICE.id)).ok);
        const silentSince = Date.now();
        device.command({ silent: true });
        const closed = await waitFor(async () => (await events(wd)).find((e) => e.type === 'closed'), { timeoutMs: 40_000, what: 'the closed event' });
        assert.deepEqual(closed, { type: 'closed', reason: 'Lost connection to the Cast device' });
        assert.ok(Date.now() - silentSince >= 19_000, 'not before the silence limit');
        device.command({ silent: false });
      });

      await step(t, sb, 'lists follow a port change and a goodbye', async () => {
        const count = (await lists(wd)).length;
        device.command({ announce: true, port: PORT + 1 });
        await waitFor(async () => (await lists(wd)).length > count, { what: 'a list after the port change' });
        device.command({ announce: true, goodbye: true });
        const last = await waitFor(async () => {
          const l = await lists(wd);
          return l.length > count + 1 ? l.at(-1) : null;
        }, { what: 'a list after the goodbye' });
        assert.deepEqual(last, []);
      });
    });
  });
});
