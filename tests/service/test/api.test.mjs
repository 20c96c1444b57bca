import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withService, request, openStream } from './helpers.mjs';
import { check, assertShape } from './fixtures/records.mjs';

// A browser-like user: keeps the service's session cookie.
function user(svc) {
  let cookie;
  const call = async (method, target, body, headers = {}) => {
    const res = await request(svc, method, target, { body, headers: { ...(cookie ? { Cookie: cookie } : {}), ...headers } });
    const set = res.headers['set-cookie'];
    if (set) cookie = set[0].split(';')[0];
    return res;
  };
  return { call, get cookie() { return cookie; } };
}

const item = (n, extra = {}) => ({ sourceType: 'youtube', sourceId: `vid${n}`, title: `Song ${n}`, thumbnailUrl: 'https://x/t.jpg', duration: 200, ...extra });

function events(text) {
  return text.split('\n\n').filter(Boolean).map((block) => {
    const e = {};
    for (const line of block.split('\n')) {
      const [k, ...v] = line.split(': ');
      if (k === 'data') e.data = JSON.parse(v.join(': '));
      else e[k] = v.join(': ');
    }
    return e;
  });
}

test('the shape checker catches a missing required field', () => {
  assert.deepEqual(check('PlaybackState', { currentPlaylistItem: null, isPlaying: false, positionMs: 0, updatedAt: 'x' }), ['$.serverTimeMs: missing']);
});

test('service API', async (t) => {
  const svc = await withService(t);
  t.beforeEach(() => svc.control.reset());

  const makeRoom = async (owner, fields = {}) => {
    const res = await owner.call('POST', '/api/v2/rooms', { name: 'Friday Mix', ...fields });
    assert.equal(res.status, 200, res.text);
    return res.json;
  };

  await t.test('desktop update manifest: 204 until one is seeded, then the seeded JSON', async () => {
    assert.equal((await request(svc, 'GET', '/desktop/latest.json')).status, 204);
    const manifest = { version: '0.1.29', notes: null, platforms: {} };
    await svc.control.call('POST', '/state/update', { manifest });
    const seeded = await request(svc, 'GET', '/desktop/latest.json');
    assert.equal(seeded.status, 200);
    assert.deepEqual(seeded.json, manifest);
    await svc.control.reset();
    assert.equal((await request(svc, 'GET', '/desktop/latest.json')).status, 204);
  });

  await t.test('rooms: create, read, resolve by name, exists, errors', async () => {
    const alice = user(svc);
    const created = await alice.call('POST', '/api/v2/rooms', { name: '  Friday Mix ', password: 'pw', settings: { public: true } });
    assertShape(assert, 'Room', created.json);
    assert.equal(created.json.name, 'Friday Mix');
    assert.equal(created.json.isAdmin, true);
    assert.match(created.headers['set-cookie'][0], /; Secure; HttpOnly/);
    const id = created.json.id;
    assertShape(assert, 'Room', (await alice.call('GET', `/api/v2/rooms/${id}`)).json);
    assert.equal((await alice.call('GET', '/api/v2/room-resolutions?name=friday%20mix')).json.id, id);
    assert.equal((await alice.call('HEAD', `/api/v1/rooms/${id}`)).status, 204);
    assert.equal((await alice.call('HEAD', '/api/v1/rooms/nope')).status, 404);
    for (const [method, target, body, status] of [
      ['GET', '/api/v2/rooms/nope', undefined, 404],
      ['GET', '/api/v2/room-resolutions?name=nothing', undefined, 404],
      ['POST', '/api/v2/rooms', { name: 'x'.repeat(101) }, 400],
      ['POST', '/api/v2/rooms', { name: 'Friday Mix' }, 409],
      ['PATCH', `/api/v2/rooms/${id}/settings`, { settings: { public: false } }, 403],
    ]) {
      const who = method === 'PATCH' ? user(svc) : alice;
      const res = await who.call(method, target, body);
      assert.equal(res.status, status, `${method} ${target}`);
      assertShape(assert, 'ApiError', res.json);
    }
    const list = await alice.call('GET', `/api/v3/rooms?ids=${id},missing`);
    assertShape(assert, 'RoomList', list.json);
    assert.deepEqual(list.json.rooms.map((r) => r.id), [id]);
    assertShape(assert, 'RoomList', (await alice.call('GET', '/api/v3/rooms/public?q=friday&from=0&to=49')).json);
    assert.equal((await alice.call('GET', '/api/v3/rooms/public?to=2147483648')).status, 400);
    assertShape(assert, 'ServiceStats', (await alice.call('GET', '/api/v2/stats')).json);
  });

  await t.test('sessions with passwords', async () => {
    const alice = user(svc);
    const bob = user(svc);
    const room = await makeRoom(alice, { password: 'secret' });
    const wrong = await bob.call('POST', `/api/v2/rooms/${room.id}/sessions`, { password: 'nope' });
    assert.equal(wrong.status, 403);
    const guest = await bob.call('POST', `/api/v2/rooms/${room.id}/sessions`, { nickname: 'Bob' });
    assertShape(assert, 'RoomSession', guest.json);
    assert.deepEqual([guest.json.isAdmin, guest.json.nickname], [false, 'Bob']);
    const admin = await bob.call('POST', `/api/v2/rooms/${room.id}/sessions`, { password: 'secret' });
    assert.equal(admin.json.isAdmin, true);
    assert.equal((await bob.call('DELETE', `/api/v2/rooms/${room.id}/sessions`)).json.isAdmin, false);
    // A room without a password: the first password sets it.
    const open = await makeRoom(alice, { name: 'Open' });
    assert.equal(open.hasPassword, false);
    const set = await bob.call('POST', `/api/v2/rooms/${open.id}/sessions`, { password: 'new' });
    assert.deepEqual([set.json.isAdmin, set.json.room.hasPassword], [true, true]);
  });

  await t.test('queue: add, duplicates, votes reorder, pages, removal', async () => {
    const alice = user(svc);
    const bob = user(svc);
    const room = await makeRoom(alice, { password: 'pw' });
    const base = `/api/v3/rooms/${room.id}/items`;
    const first = await alice.call('POST', base, item(1));
    assertShape(assert, 'AddItemResult', first.json);
    await alice.call('POST', base, item(2));
    await alice.call('POST', base, item(3));
    // The first song plays at once; the queue holds the others.
    const state = await alice.call('GET', `/api/v2/rooms/${room.id}/states`);
    assertShape(assert, 'PlaybackState', state.json);
    assert.equal(state.json.currentPlaylistItem.id, first.json.playlistItem.id);
    assert.ok(Math.abs(state.json.serverTimeMs - Date.now()) < 5000);

    assert.equal((await bob.call('POST', base, item(2))).json.outcome, 'duplicate_voted');
    assert.equal((await bob.call('POST', base, item(2))).json.outcome, 'duplicate_already_voted');
    const page = await alice.call('GET', `${base}?excludeCurrent=true`);
    assertShape(assert, 'PlaylistItemsPage', page.json);
    assert.deepEqual(page.json.data.map((i) => [i.title, i.voteCount]), [['Song 2', 1], ['Song 3', 0]]);
    const three = page.json.data[1].id;
    assert.equal((await alice.call('POST', `${base}/${three}`, {})).status, 204);
    assert.equal((await alice.call('POST', `${base}/${three}`, {})).status, 409);
    assert.equal((await bob.call('POST', `${base}/${three}`, {})).status, 204);
    const reordered = (await alice.call('GET', `${base}?excludeCurrent=true&from=1&to=1`)).json;
    assert.deepEqual([reordered.data[0].title, reordered.count, reordered.total, reordered.reqTo], ['Song 3', 1, 2, 1]);
    const all = (await alice.call('GET', base)).json;
    assert.equal(all.total, 3);
    assert.equal((await bob.call('DELETE', `${base}/${three}`)).status, 403);
    assert.equal((await alice.call('DELETE', `${base}/${three}`)).status, 204);
    assert.equal((await alice.call('DELETE', `${base}/${three}`)).status, 404);
    assert.equal((await alice.call('POST', base, { ...item(9), duration: 'long' })).status, 400);
  });

  await t.test('skips: votes count towards the threshold; admins skip at once', async () => {
    const alice = user(svc);
    const room = await makeRoom(alice, { password: 'pw', settings: { skipVoteThreshold: 1 } });
    await svc.control.call('POST', `/state/rooms/${room.id}/items`, [{ title: 'Next' }, { title: 'Later' }]);
    await svc.control.call('POST', '/state/rooms', { id: 'plain', name: 'Plain', current: { title: 'Now' }, items: [{ title: 'Then' }], settings: { skipVoteThreshold: 1 } });
    // Two listeners in the room make two votes necessary.
    const streams = [openStream(svc, '/api/v3/rooms/plain/events'), openStream(svc, '/api/v3/rooms/plain/events')];
    t.after(() => streams.forEach((s) => s.close()));
    await svc.control.waitForStream('room:plain', 2);
    const bob = user(svc);
    const carol = user(svc);
    const vote = await bob.call('POST', '/api/v2/rooms/plain/skips', {});
    assertShape(assert, 'SkipResult', vote.json);
    assert.deepEqual([vote.json.voted, vote.json.skipped, vote.json.currentVotes, vote.json.requiredVotes], [true, false, 1, 2]);
    assert.equal((await bob.call('POST', '/api/v2/rooms/plain/skips', {})).json.alreadyVoted, true);
    const done = await carol.call('POST', '/api/v2/rooms/plain/skips', {});
    assert.equal(done.json.skipped, true);
    assert.equal(done.json.playback.currentPlaylistItem.title, 'Then');
    await streams[0].until((text) => events(text).some((e) => e.event === 'skip_vote'));
    const sv = events(streams[0].text).find((e) => e.event === 'skip_vote').data;
    assertShape(assert, 'SkipVote', sv);
    // Skipping turned off: only admins may.
    await alice.call('PATCH', `/api/v2/rooms/${room.id}/settings`, { settings: { skipAllowed: false } });
    await alice.call('PUT', `/api/v2/rooms/${room.id}/states`, { action: 'play' });
    assert.equal((await bob.call('POST', `/api/v2/rooms/${room.id}/skips`, {})).status, 403);
    const forced = await alice.call('POST', `/api/v2/rooms/${room.id}/skips`, {});
    assert.equal(forced.json.skipped, true);
  });

  await t.test('playback changes and host mode', async () => {
    const alice = user(svc);
    const room = await makeRoom(alice, { mode: 'host' });
    assert.equal(room.hostId, room.userId);
    await svc.control.call('POST', `/state/rooms/${room.id}/items`, [{ title: 'A', duration: 100 }]);
    const states = `/api/v2/rooms/${room.id}/states`;
    const played = await alice.call('PUT', states, { action: 'play' });
    assert.deepEqual([played.json.isPlaying, played.json.currentPlaylistItem.title], [true, 'A']);
    const paused = await alice.call('PUT', states, { action: 'pause', positionMs: 1235 });
    assert.deepEqual([paused.json.isPlaying, paused.json.positionMs], [false, 1235]);
    const sought = await alice.call('PUT', states, { action: 'seek', positionMs: 5000 });
    assert.equal(sought.json.positionMs, 5000);
    assert.equal((await user(svc).call('PUT', states, { action: 'play' })).status, 403);
    assert.equal((await alice.call('PUT', states, { action: 'rewind' })).status, 400);
  });

  await t.test('room stream: first state, live events, resumption', async () => {
    const alice = user(svc);
    const room = await makeRoom(alice, { password: 'pw' });
    const path = `/api/v3/rooms/${room.id}/events`;
    const s = openStream(svc, path);
    await s.until((text) => text.includes('event: event_cursor'));
    const first = events(s.text);
    assert.equal(first[0].event, 'connected');
    assert.equal(typeof first[0].data.time, 'number');
    assert.deepEqual(first.slice(1, 3).map((e) => e.event), ['playlist_items_snapshot', 'playback_update']);
    assertShape(assert, 'PlaybackState', first[2].data);
    await alice.call('POST', `/api/v3/rooms/${room.id}/items`, item(1));
    await alice.call('POST', `/api/v3/rooms/${room.id}/items`, item(2));
    await s.until((text) => text.includes('event: playlist_item_added'));
    const added = events(s.text).find((e) => e.event === 'playlist_item_added');
    assertShape(assert, 'PlaylistItem', added.data);
    assert.ok(added.id, 'events carry ids');
    await alice.call('PATCH', `/api/v2/rooms/${room.id}/settings`, { name: 'Renamed' });
    await s.until((text) => text.includes('event: settings_update'));
    assertShape(assert, 'Room', events(s.text).find((e) => e.event === 'settings_update').data);
    s.close();
    await svc.control.waitForStream(`room:${room.id}`, 0);
    await alice.call('POST', `/api/v3/rooms/${room.id}/items`, item(3));

    // Resuming after the added event gives what came later, without a snapshot.
    for (const how of ['header', 'query']) {
      const again = how === 'header'
        ? openStream(svc, path, { 'Last-Event-ID': added.id })
        : openStream(svc, `${path}?lastEventId=${added.id}`);
      t.after(() => again.close());
      await again.until((text) => text.includes('Song 3') && text.includes('event: event_cursor'));
      const missed = events(again.text).map((e) => e.event);
      assert.equal(missed[0], 'connected', how);
      assert.ok(!missed.includes('playlist_items_snapshot'), how);
      assert.ok(missed.includes('settings_update'), how);
      again.close();
    }
  });

  await t.test('members and restrictions', async () => {
    const alice = user(svc);
    const bob = user(svc);
    const room = await makeRoom(alice, { password: 'pw' });
    const session = await bob.call('POST', `/api/v2/rooms/${room.id}/sessions`, {});
    const s = openStream(svc, `/api/v3/rooms/${room.id}/events`);
    t.after(() => s.close());
    await svc.control.waitForStream(`room:${room.id}`);
    const r = await alice.call('POST', `/api/v1/rooms/${room.id}/restrictions`, { action: 'timeout', userId: session.json.userId });
    assert.deepEqual(r.json, { action: 'timeout', userId: session.json.userId });
    await s.until((text) => text.includes('event: members_update'));
    const members = events(s.text).find((e) => e.event === 'members_update').data;
    assertShape(assert, 'RoomMembers', members);
    assert.equal(members.restrictions[0].userId, session.json.userId);
    assert.equal((await bob.call('POST', `/api/v1/rooms/${room.id}/messages`, { text: 'hi' })).status, 403);
    assert.equal((await bob.call('POST', `/api/v3/rooms/${room.id}/items`, item(5))).status, 403);
  });

  await t.test('chat: messages reach the chat stream; bad texts are refused', async () => {
    const alice = user(svc);
    const room = await makeRoom(alice);
    const s = openStream(svc, `/api/v1/rooms/${room.id}/messages`);
    t.after(() => s.close());
    await svc.control.waitForStream(`chat:${room.id}`);
    const sent = await alice.call('POST', `/api/v1/rooms/${room.id}/messages`, { text: '  hello  ' });
    assertShape(assert, 'ChatMessage', sent.json);
    assert.equal(sent.json.text, 'hello');
    await s.until((text) => text.includes('"text":"hello"'));
    const got = events(s.text);
    assert.equal(got[0].event, 'connected');
    assertShape(assert, 'ChatMessage', got.find((e) => e.event === 'message').data);
    for (const bad of ['', '   ', 'x'.repeat(501)]) {
      const res = await alice.call('POST', `/api/v1/rooms/${room.id}/messages`, { text: bad });
      assert.equal(res.status, 400);
    }
    const seeded = await svc.control.call('POST', `/state/rooms/${room.id}/messages`, { userId: 'u-x', name: 'X', text: 'from control' });
    assert.equal(seeded.delivered, 1);
  });

  await t.test('remote control: register, pair, update from the controller', async () => {
    const machine = user(svc);
    const phone = user(svc);
    const reg = await machine.call('POST', '/api/v2/remotes', { partyMode: false });
    assertShape(assert, 'RemoteRegistration', reg.json);
    assertShape(assert, 'RemoteStatus', (await machine.call('GET', '/api/v2/remotes')).json);
    const id = reg.json.id;
    assert.equal((await phone.call('GET', `/api/v2/remotes/${id}`)).status, 403);
    assert.equal((await phone.call('POST', `/api/v2/remotes/${id}/sessions`, { pairingCode: '000' })).status, 403);
    const paired = await phone.call('POST', `/api/v2/remotes/${id}/sessions`, { pairingCode: reg.json.pairingCode });
    assertShape(assert, 'RemoteSession', paired.json);
    assert.equal(typeof paired.json.controllerToken, 'string');
    assert.equal(paired.json.paired, true);
    const s = openStream(svc, `/api/v2/remotes/${id}/events`);
    t.after(() => s.close());
    await svc.control.waitForStream(`remote:${id}`);
    const patch = await phone.call('PATCH', `/api/v2/remotes/${id}`, { playbackIsPlaying: true, playbackPositionMs: 10.6 }, { 'X-Quib-Remote-ID': id });
    assert.equal(patch.status, 204);
    await s.until((text) => text.includes('event: remote_state_update'));
    const e = events(s.text).find((x) => x.event === 'remote_state_update').data;
    assertShape(assert, 'RemoteEvent', e);
    assert.deepEqual([e.origin, e.playbackIsPlaying, e.playbackPositionMs], ['controller', true, 11]);
    assert.equal((await machine.call('DELETE', `/api/v1/remotes/${id}`)).status, 204);
  });

  await t.test('version 1 odds and ends', async () => {
    const alice = user(svc);
    assert.equal(typeof (await alice.call('GET', '/api/v1/sessions')).json.name, 'string');
    assert.deepEqual((await alice.call('PATCH', '/api/v1/sessions', { name: ' Ann ' })).json, { name: 'Ann' });
    assert.equal((await alice.call('PATCH', '/api/v1/sessions', { name: 'x'.repeat(31) })).status, 400);
    assert.deepEqual((await alice.call('GET', '/api/v1/providers')).json, ['youtube', 'soundcloud']);
    assertShape(assert, 'RoomReservation', (await alice.call('GET', '/api/v1/rooms/suggestions')).json);
    assertShape(assert, 'RoomReservation', (await alice.call('POST', '/api/v1/rooms/reservations', { name: 'Spare' })).json);
    const reactions = '/api/v1/changelogs/desktop/1.2.0/reactions';
    assertShape(assert, 'ReleaseReactions', (await alice.call('GET', reactions)).json);
    const put = await alice.call('PUT', reactions, { emoji: '🎉' });
    assert.deepEqual(put.json, { selected: '🎉', counts: { '🎉': 1 } });
    assert.equal((await alice.call('PUT', reactions, { emoji: 'ab' })).status, 400);
    assert.deepEqual((await alice.call('GET', '/api/v1/mcp/keys')).json, { active: false });
    assertShape(assert, 'AgentKey', (await alice.call('POST', '/api/v1/mcp/keys', {})).json);
    assert.deepEqual((await alice.call('GET', '/api/v1/mcp/keys')).json, { active: true });
    assert.deepEqual((await alice.call('DELETE', '/api/v1/mcp/keys')).json, { active: false });
    const room = await makeRoom(alice);
    assertShape(assert, 'CastingToken', (await alice.call('POST', '/api/v1/tokens/casting', { roomId: room.id })).json);
    assertShape(assert, 'ProviderToken', (await alice.call('GET', '/api/v1/tokens/youtube')).json);
  });

  await t.test('providers: search, videos, playlists', async () => {
    const alice = user(svc);
    const room = await makeRoom(alice);
    const hits = await alice.call('GET', `/api/v2/rooms/${room.id}/search/youtube?q=lofi%20beats`);
    assert.ok(hits.json.length > 0);
    hits.json.forEach((h) => assertShape(assert, 'ProviderItem', h));
    assert.equal((await alice.call('GET', `/api/v2/rooms/${room.id}/search/youtube?q=ab`)).status, 400);
    assertShape(assert, 'ProviderItem', (await alice.call('GET', '/api/v2/youtube/videos/dQw4w9WgXcQ')).json);
    assertShape(assert, 'ProviderPlaylist', (await alice.call('GET', '/api/v2/youtube/playlists/PL1')).json);
    const locked = await alice.call('GET', '/api/v2/youtube/playlists/private1');
    assert.equal(locked.json.error, 'playlist_authentication_required');
    assert.equal((await alice.call('GET', '/api/v2/youtube/playlists/private1', undefined, { 'X-Playlist-Authorization': 't' })).status, 200);
    assert.equal((await alice.call('GET', '/api/v2/soundcloud/items?url=not%20a%20url')).json.message, 'Invalid URL');
    const notSet = await alice.call('GET', '/api/v2/soundcloud/playlists?url=https%3A%2F%2Fsoundcloud.com%2Fa%2Ftrack');
    assert.equal(notSet.json.error, 'soundcloud_playlist_invalid');
    assertShape(assert, 'ProviderPlaylist', (await alice.call('GET', '/api/v2/soundcloud/playlists?url=https%3A%2F%2Fsoundcloud.com%2Fa%2Fsets%2Fmix')).json);
    const imported = await alice.call('POST', `/api/v2/rooms/${room.id}/playlists`, { playlistItems: [item(7), item(8)] });
    assert.deepEqual([typeof imported.json.importId, imported.json.queuedCount], ['string', 2]);
  });

  await t.test('generation: a room generation completes with items', async () => {
    const alice = user(svc);
    await svc.control.call('POST', '/state/settings', { generationMs: 20 });
    const room = await makeRoom(alice, { password: 'pw' });
    const s = openStream(svc, `/api/v3/rooms/${room.id}/events`);
    t.after(() => s.close());
    await svc.control.waitForStream(`room:${room.id}`);
    const started = await alice.call('POST', `/api/v1/rooms/${room.id}/generations`, { prompt: 'chill' });
    assertShape(assert, 'GenerationStatus', started.json);
    await s.until((text) => text.includes('"status":"completed"'));
    assert.equal((await alice.call('GET', `/api/v2/rooms/${room.id}`)).json.generationCount, 1);
    const g = await alice.call('POST', '/api/v1/generations', { prompt: 'party' });
    assertShape(assert, 'Generation', g.json);
    assert.match(g.json.id, /^[1-9]\d*$/);
  });

  await t.test('route data', async () => {
    const alice = user(svc);
    const room = await makeRoom(alice);
    await svc.control.call('POST', '/state/route-data', { url: '/library?tab=mine', json: { rooms: [] } });
    await svc.control.call('POST', '/state/route-data', { url: '/moved', redirect: '/library' });
    const cases = [
      ['/_nuvas', 400, { error: 'Invalid route URL' }],
      ['/_nuvas?url=%2F%2Fevil.example', 400, { error: 'Invalid route URL' }],
      ['/_nuvas?url=%2Fno%2Fsuch%2Fpage', 404, { error: 'Not Found' }],
      ['/_nuvas?url=%2Flibrary%3Ftab%3Dmine', 200, { rooms: [] }],
      ['/_nuvas?url=%2Fmoved', 204, undefined, '/library'],
      ['/_nuvas?url=%2Ffeatures%2Fparty', 204, undefined, '/'],
      ['/_nuvas?url=%2Ffeatures%2Fparty%2Fsettings%2Fdevice', 204, undefined, '/settings/device'],
      [`/_nuvas?url=%2Frooms%2F${room.id}%3Fx%3D1`, 204, undefined, `/${room.id}?x=1`],
    ];
    for (const [target, status, json, redirect] of cases) {
      const res = await alice.call('GET', target);
      assert.equal(res.status, status, target);
      if (json) assert.deepEqual(res.json, json, target);
      assert.equal(res.headers['x-_nuvas-redirect'], redirect, target);
    }
    const policy = await alice.call('GET', '/_nuvas?url=%2Fprivacy-policy');
    assert.equal(typeof policy.json.content, 'string');
    assertShape(assert, 'Room', (await alice.call('GET', `/_nuvas?url=%2F${room.id}`)).json.room);
  });

  await t.test('the apps page names the release that the update manifest offers, or none', async () => {
    const alice = user(svc);
    const apps = async () => (await alice.call('GET', '/_nuvas?url=%2Fdiscovery%2Fapps')).json;
    await svc.control.call('POST', '/state/update', { manifest: null });
    assert.deepEqual(await apps(), { release: null });
    const platforms = {
      'linux-x86_64': { url: 'https://downloads.test/quib.run', signature: 's' },
      'linux-x86_64-appimage': { url: 'https://downloads.test/Quib.AppImage', signature: 's' },
      'windows-x86_64': { url: 'https://downloads.test/quib.msi', signature: 's' },
      'plan9-mips': { url: 'https://downloads.test/quib.p9', signature: 's' },
    };
    await svc.control.call('POST', '/state/update', { manifest: { version: '0.2.0', pub_date: '2026-12-01T10:00:00Z', platforms } });
    assert.deepEqual(await apps(), {
      release: {
        version: '0.2.0',
        publishedAt: '2026-12-01T10:00:00Z',
        downloads: [
          { system: 'linux', label: 'Linux (x86_64)', url: 'https://downloads.test/quib.run' },
          { system: 'linux', label: 'Linux AppImage (x86_64)', url: 'https://downloads.test/Quib.AppImage' },
          { system: 'windows', label: 'Windows (x86_64)', url: 'https://downloads.test/quib.msi' },
        ],
      },
    });
    await svc.control.call('POST', '/state/update', { manifest: null });
  });

  await t.test('queued failures come before the API, then the API answers again', async () => {
    const alice = user(svc);
    const room = await makeRoom(alice);
    await svc.control.script([
      { path: `/api/v2/rooms/${room.id}`, status: 429, retryAfter: 90, apiError: { error: 'rate_limited', message: 'Slow down.' } },
      { path: `/api/v2/rooms/${room.id}`, status: 502, times: 2 },
      { path: `/api/v2/rooms/${room.id}`, pass: true, delayMs: 50 },
    ]);
    const limited = await alice.call('GET', `/api/v2/rooms/${room.id}`);
    assert.equal(limited.status, 429);
    assert.equal(limited.headers['retry-after'], '90');
    assertShape(assert, 'ApiError', limited.json);
    assert.equal(limited.json.propagate, true);
    assert.equal((await alice.call('GET', `/api/v2/rooms/${room.id}`)).status, 502);
    assert.equal((await alice.call('GET', `/api/v2/rooms/${room.id}`)).status, 502);
    assert.equal((await alice.call('GET', `/api/v2/rooms/${room.id}`)).status, 200);
    assert.equal((await alice.call('GET', `/api/v2/rooms/${room.id}`)).status, 200);
    const log = await svc.control.log();
    assert.deepEqual(log.slice(-5).map((e) => e.answeredBy), ['script', 'script', 'script', 'api', 'api']);
  });

  await t.test('paths outside the API tables are still echoed', async () => {
    const res = await request(svc, 'GET', '/api/v1/rooms?page=2');
    assert.equal(res.json.target, '/api/v1/rooms?page=2');
  });
});
