import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withService, request, openStream } from './helpers.mjs';

const item = { id: 'v1', sourceType: 'youtube', sourceId: 'yt-v1', title: 'Video', duration: 200 };

test('room control hooks', async (t) => {
  const svc = await withService(t);
  t.beforeEach(() => svc.control.reset());

  await t.test('a playback record made a while ago says so in serverTimeMs', async () => {
    await svc.control.call('POST', '/state/rooms', { id: 'aged', name: 'Aged' });
    const stream = openStream(svc, '/api/v3/rooms/aged/events');
    await stream.until((text) => text.includes('event: users_update'));
    const before = Date.now();
    const { playback } = await svc.control.call('POST', '/state/rooms/aged/playback', { current: item, positionMs: 30_000, stateAgeMs: 5_000 });
    assert.equal(playback.positionMs, 30_000);
    assert.ok(Math.abs(playback.serverTimeMs - (before - 5_000)) < 1_000, `${playback.serverTimeMs - before}`);
    await stream.until((text) => text.includes('"positionMs":30000'));
    const answer = await request(svc, 'GET', '/api/v2/rooms/aged/states');
    assert.ok(answer.json.positionMs >= 30_000 && answer.json.positionMs < 31_000);
    assert.ok(answer.json.serverTimeMs <= Date.now() - 4_000);
    stream.close();
  });

  await t.test('a timeout reaches the members as a restriction entry', async () => {
    await svc.control.call('POST', '/state/rooms', { id: 'strict', name: 'Strict' });
    const stream = openStream(svc, '/api/v3/rooms/strict/events');
    await stream.until((text) => text.includes('event: users_update'));
    const at = Date.now();
    await svc.control.call('POST', '/state/rooms/strict/restrictions', { userId: 'u-1', action: 'timeout', expiresInMs: 65_000 });
    const text = await stream.until((s) => s.includes('event: members_update'));
    const data = JSON.parse(/event: members_update\nid: \d+\ndata: (.*)/.exec(text)[1]);
    assert.equal(data.restrictions[0].userId, 'u-1');
    assert.ok(Math.abs(data.restrictions[0].expiresAt - (at + 65_000)) < 1_000);
    stream.close();
  });

  await t.test('listeners without a stream count toward the skip votes', async () => {
    await svc.control.call('POST', '/state/rooms', { id: 'votes', name: 'Votes', absentListeners: 2, settings: { skipVoteThreshold: 1 } });
    await svc.control.call('POST', '/state/rooms/votes/playback', { current: item });
    const answer = await request(svc, 'POST', '/api/v2/rooms/votes/skips', { body: {} });
    assert.deepEqual([answer.json.voted, answer.json.currentVotes, answer.json.requiredVotes], [true, 1, 2]);
  });
});
