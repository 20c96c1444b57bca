import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withService, openStream } from './helpers.mjs';

test('event streams', async (t) => {
  const svc = await withService(t, { api: false });
  t.beforeEach(() => svc.control.reset());

  await t.test('an event pushed through control reaches an open stream', async () => {
    const s = openStream(svc, '/api/streams/room');
    t.after(() => s.close());
    const res = await s.opened;
    assert.equal(res.statusCode, 200);
    assert.equal(res.headers['content-type'], 'text/event-stream; charset=utf-8');
    assert.equal(res.headers['transfer-encoding'], 'chunked');
    await svc.control.waitForStream('room');
    const { delivered } = await svc.control.push('room', { event: 'playback_update', id: '7', data: { isPlaying: true } });
    assert.equal(delivered, 1);
    await s.until((text) => text.includes('event: playback_update\nid: 7\ndata: {"isPlaying":true}\n\n'));
  });

  await t.test('comments, retry, multi-line data and raw text are written as asked', async () => {
    const s = openStream(svc, '/api/streams/misc?retry=1500');
    t.after(() => s.close());
    await svc.control.waitForStream('misc');
    await svc.control.push('misc', [{ comment: 'ping' }, { data: 'a\nb' }, { raw: 'event: x\r\ndata: 1\r\n\r\n' }]);
    await s.until((text) => text === 'retry: 1500\n\n: ping\n\ndata: a\ndata: b\n\nevent: x\r\ndata: 1\r\n\r\n');
  });

  await t.test('heartbeats arrive without being pushed', async () => {
    const s = openStream(svc, '/api/streams/beat?heartbeatMs=20');
    t.after(() => s.close());
    await s.until((text) => text.split(': heartbeat\n\n').length > 2);
  });

  await t.test('a reconnect with Last-Event-ID gets the events it missed', async () => {
    const first = openStream(svc, '/api/streams/resume');
    await svc.control.waitForStream('resume');
    await svc.control.push('resume', [1, 2, 3].map((n) => ({ event: 'tick', id: String(n), data: n })));
    await first.until((text) => text.includes('id: 3'));
    first.close();
    const again = openStream(svc, '/api/streams/resume', { 'Last-Event-ID': '1' });
    t.after(() => again.close());
    await again.until((text) => text === 'event: tick\nid: 2\ndata: 2\n\nevent: tick\nid: 3\ndata: 3\n\n');
    const { streams } = await svc.control.call('GET', '/streams');
    assert.deepEqual(streams.resume.lastEventIds, ['1']);
  });

  await t.test('ending a stream finishes its answer', async () => {
    const s = openStream(svc, '/api/streams/ending');
    const res = await s.opened;
    await svc.control.waitForStream('ending');
    const ended = new Promise((resolve) => res.once('end', resolve));
    assert.deepEqual(await svc.control.endStream('ending'), { ended: 1 });
    await ended;
  });

  await t.test('a script can make any path a stream', async () => {
    await svc.control.script({ path: '/api/v3/rooms/r1/events', stream: { name: 'r1', retry: 10 } });
    const s = openStream(svc, '/api/v3/rooms/r1/events');
    t.after(() => s.close());
    await svc.control.waitForStream('r1');
    await svc.control.push('r1', { event: 'connected', data: { time: 1 } });
    await s.until((text) => text === 'retry: 10\n\nevent: connected\ndata: {"time":1}\n\n');
  });

  await t.test('waiting for a stream that nobody opens times out', async () => {
    await assert.rejects(svc.control.waitForStream('nobody', 1, 50), /408/);
  });
});
