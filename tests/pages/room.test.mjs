// The room page against the stand-in service through the real program: the room stream, the
// stores, the stand-in YouTube player and the recording bridge.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { controlCall, openRoomPage, poll, startStack } from './harness.mjs';

let stack;
before(async () => {
  stack = await startStack();
});
after(async () => {
  await stack?.close();
});

const control = (route, body) => controlCall(stack.control, route, body);
const video = (id, duration = 200) => ({ id, sourceType: 'youtube', sourceId: `yt-${id}`, title: `Video ${id}`, duration });

const openRoom = (id, options = {}) => openRoomPage(stack, id, options);

const calls = (page, name) => page.evaluate((n) => (window.__yt?.calls ?? []).filter((c) => c.name === n).map((c) => c.args), name);

const waitFor = poll;

async function requestsSince(seq, match) {
  const { requests } = await control(`/log?since=${seq}`);
  return requests.filter(match);
}
const logEnd = async () => {
  const { requests } = await control('/log');
  return requests.length ? requests[requests.length - 1].seq : 0;
};

describe('playback synchronisation', () => {
  for (const [duration, low, high] of [[200, 34, 37.5], [32, 31.5, 32]]) {
    it(`a state made 5 s ago at 30 s puts a ${duration} s video at ${duration === 32 ? 'its end' : 'about 35 s'}`, async () => {
      const id = `sync-${duration}`;
      await control('/state/rooms', { id, name: `Sync ${duration}` });
      const { page, context } = await openRoom(id);
      if (duration === 32) {
        // The service itself has moved past an item that ended, so the record is sent as it is.
        const item = { ...video('v32', 32), thumbnailUrl: 'https://127.0.0.1/thumb.jpg', addedAt: new Date().toISOString() };
        const data = { currentPlaylistItem: item, isPlaying: true, positionMs: 30_000, updatedAt: new Date().toISOString(), serverTimeMs: Date.now() - 5_000 };
        await control(`/state/rooms/${id}/events`, { event: 'playback_update', data });
      } else {
        await control(`/state/rooms/${id}/playback`, { current: video(`v${duration}`, duration), positionMs: 30_000, stateAgeMs: 5_000 });
      }
      const seeks = await waitFor(async () => {
        const list = [...(await calls(page, 'seekTo')).map((a) => a[0]), ...(await calls(page, 'loadVideoById')).map((a) => a[0].startSeconds)];
        return list.length ? list : null;
      }, 'the player to be moved');
      assert.ok(seeks.some((s) => s >= low && s <= high), `moved to ${seeks.join(', ')}`);
      await context.close();
    });
  }

  it('keeps a listener paused through a new state of the same item; "Resync playback" follows the room again', async () => {
    const id = 'server-pause';
    await control('/state/rooms', { id, name: 'Server Pause' });
    const { page, context } = await openRoom(id);
    await control(`/state/rooms/${id}/playback`, { current: video('p1'), positionMs: 10_000 });
    await page.getByRole('button', { name: 'Pause' }).click();
    await control(`/state/rooms/${id}/playback`, { positionMs: 20_000 });
    await page.getByRole('button', { name: 'Resync playback' }).waitFor({ timeout: 20_000 });
    assert.equal(await page.getByRole('button', { name: 'Play', exact: true }).count(), 1);
    assert.equal(await page.evaluate(() => window.__yt.players[0].getPlayerState()), 2);
    const seq = await logEnd();
    await page.getByRole('button', { name: 'Resync playback' }).click();
    await page.getByRole('button', { name: 'Pause' }).waitFor({ timeout: 20_000 });
    const fetched = await requestsSince(seq, (r) => r.method === 'GET' && r.target === `/api/v2/rooms/${id}/states`);
    assert.equal(fetched.length, 1);
    await waitFor(async () => (await page.evaluate(() => window.__yt.players[0].getPlayerState())) === 1, 'the player to play');
    await context.close();
  });
});

describe('SoundCloud', () => {
  it('plays a SoundCloud item in the widget, its address built from the encoded item url', async () => {
    const id = 'soundcloud-room';
    await control('/state/rooms', { id, name: 'SoundCloud Room' });
    const { page, context } = await openRoom(id);
    const track = 'https://soundcloud.com/some artist/track?x=1&y=2';
    await control(`/state/rooms/${id}/playback`, {
      current: { id: 'sc1', sourceType: 'soundcloud', sourceId: '12345', providerUrl: track, title: 'Cloud', duration: 200 },
    });
    const frame = page.locator('iframe#sc-widget[src]');
    await frame.waitFor({ state: 'attached', timeout: 15_000 });
    const src = new URL(await frame.getAttribute('src'));
    assert.equal(src.origin + src.pathname, 'https://w.soundcloud.com/player/');
    assert.equal(src.searchParams.get('url'), track);
    assert.equal(src.searchParams.get('visual'), 'false');
    await waitFor(() => page.evaluate(() => (window.__sc?.calls ?? []).some((c) => c.name === 'play')), 'the widget to play', 15_000);
    await context.close();
  });
});

describe('host mode', () => {
  it('sends the host’s pause and no one else’s play', async () => {
    const host = await control('/state/users', { name: 'Host' });
    const id = 'host-room';
    await control('/state/rooms', { id, name: 'Host Room', mode: 'host', hostId: host.userId, admins: [host.userId] });
    await control(`/state/rooms/${id}/playback`, { current: video('h1'), positionMs: 0 });

    const listener = await openRoom(id);
    let seq = await logEnd();
    await listener.page.evaluate(() => window.dispatchEvent(new CustomEvent('quib-command', { detail: 'play-pause' })));
    assert.equal(await listener.page.getByRole('button', { name: 'Pause' }).isDisabled(), true);
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.deepEqual(await requestsSince(seq, (r) => r.method === 'PUT'), []);
    await listener.context.close();

    const [name, value] = host.cookie.split('=');
    const hosting = await openRoom(id, { cookies: [{ name, value }] });
    seq = await logEnd();
    await hosting.page.getByRole('button', { name: 'Pause' }).click();
    const puts = await waitFor(() => requestsSince(seq, (r) => r.method === 'PUT' && r.target === `/api/v2/rooms/${id}/states`).then((l) => (l.length ? l : null)), 'the PUT');
    assert.deepEqual(JSON.parse(Buffer.from(puts[0].body, 'base64').toString()), { action: 'pause' });
    await hosting.context.close();
  });

  it('skips once, 750 ms before the end of the item, on the host’s page', async () => {
    const host = await control('/state/users', { name: 'Host 2' });
    const id = 'host-skip';
    await control('/state/rooms', { id, name: 'Host Skip', mode: 'host', hostId: host.userId, admins: [host.userId] });
    const [name, value] = host.cookie.split('=');
    const { page, context } = await openRoom(id, { cookies: [{ name, value }] });
    // The page clock stands still from a moment before the state is made, so the item's time
    // passes only as the test lets it: the skip is due 9.25 s after the state (a 60 s item at 50 s).
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 500);
    await new Promise((resolve) => setTimeout(resolve, 700));
    const seq = await logEnd();
    await control(`/state/rooms/${id}/playback`, { current: video('s1', 60), positionMs: 50_000 });
    await page.locator('[data-now-title]', { hasText: 'Video s1' }).waitFor({ timeout: 10_000 });
    const skips = () => requestsSince(seq, (r) => r.method === 'POST' && r.target === `/api/v2/rooms/${id}/skips`);
    await page.clock.runFor(9_000);
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal((await skips()).length, 0);
    await page.clock.runFor(2_000);
    await waitFor(async () => (await skips()).length === 1, 'the skip');
    await page.clock.runFor(3_000);
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal((await skips()).length, 1);
    await context.close();
  });
});

describe('room stream and actions', () => {
  it('reloads the room once when the stream comes back', async () => {
    const id = 'reconnect';
    await control('/state/rooms', { id, name: 'Reconnect' });
    const { page, context } = await openRoom(id);
    const seq = await logEnd();
    await control(`/events/${encodeURIComponent(`room:${id}`)}`, { end: true });
    await control(`/wait?stream=${encodeURIComponent(`room:${id}`)}&clients=1&timeoutMs=15000`);
    const reloads = () => requestsSince(seq, (r) => r.method === 'GET' && r.target === `/api/v2/rooms/${id}`);
    await waitFor(async () => (await reloads()).length >= 1, 'the reload');
    await new Promise((resolve) => setTimeout(resolve, 1_000));
    assert.equal((await reloads()).length, 1);
    const reconnects = await requestsSince(seq, (r) => r.target.startsWith(`/api/v3/rooms/${id}/events`));
    assert.equal(reconnects.length, 1);
    await context.close();
  });

  it('toasts skip votes with the counts of the answer', async () => {
    const id = 'votes';
    // Two pages and one listener without a stream: three votes are needed.
    await control('/state/rooms', { id, name: 'Votes', absentListeners: 1, settings: { skipVoteThreshold: 1 } });
    await control(`/state/rooms/${id}/playback`, { current: video('k1') });
    const voter = await control('/state/users', { name: 'Voter' });
    const [name, value] = voter.cookie.split('=');
    const other = await openRoom(id, { cookies: [{ name, value }] });
    const { page, context } = await openRoom(id);
    await control(`/wait?stream=${encodeURIComponent(`room:${id}`)}&clients=2&timeoutMs=15000`);
    await other.page.getByRole('button', { name: 'Skip', exact: true }).click();
    await other.page.getByText('Skip vote added (1/3)').waitFor({ timeout: 10_000 });
    await page.getByRole('button', { name: 'Skip', exact: true }).click();
    await page.getByText('Skip vote added (2/3)').waitFor({ timeout: 10_000 });
    await page.getByRole('button', { name: 'Skip', exact: true }).click();
    await page.getByText('Skip vote already counted (2/3)').waitFor({ timeout: 10_000 });
    await context.close();
    await other.context.close();
  });

  it('shows a wrong admin password inline', async () => {
    const id = 'admin-login';
    await control('/state/rooms', { id, name: 'Admin Login', password: 'right' });
    const { page, context } = await openRoom(id);
    await page.getByRole('button', { name: 'People' }).click();
    await page.getByLabel('Room password').fill('wrong');
    await page.getByRole('button', { name: 'Log in as admin' }).click();
    await page.locator('[data-admin-login] [role="alert"]', { hasText: 'Incorrect password. Please try again.' }).waitFor({ timeout: 10_000 });
    await page.getByLabel('Room password').fill('right');
    await page.getByRole('button', { name: 'Log in as admin' }).click();
    await page.getByText('Logged in as admin!').waitFor({ timeout: 10_000 });
    await context.close();
  });
});

describe('chat and restrictions', () => {
  it('shows a message delivered twice once, as text', async () => {
    const id = 'chat-dupe';
    await control('/state/rooms', { id, name: 'Chat Dupe' });
    const { page, context } = await openRoom(id);
    await control(`/wait?stream=${encodeURIComponent(`chat:${id}`)}&clients=1&timeoutMs=15000`);
    await page.getByRole('button', { name: 'Chat', exact: true }).click();
    const message = { id: 'm-dupe', userId: 'u-x', name: 'Xe', text: '<b id="injected">hi</b>' };
    await control(`/state/rooms/${id}/messages`, message);
    await control(`/state/rooms/${id}/messages`, message);
    await page.getByText('<b id="injected">hi</b>').waitFor({ timeout: 10_000 });
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal(await page.locator('[data-message="m-dupe"]').count(), 1);
    assert.equal(await page.locator('#injected').count(), 0);
    await context.close();
  });

  it('"Timed out · 1:05" turns voting and sending off', async () => {
    const user = await control('/state/users', { name: 'Timed' });
    const id = 'timeout';
    await control('/state/rooms', { id, name: 'Timeout', items: [{ id: 'q1', title: 'Queued' }] });
    const [name, value] = user.cookie.split('=');
    const { page, context } = await openRoom(id, { cookies: [{ name, value }] });
    await control(`/state/rooms/${id}/restrictions`, { userId: user.userId, action: 'timeout', expiresInMs: 65_000 });
    await page.locator('[data-restriction]', { hasText: /^Timed out · 1:0[45]$/ }).waitFor({ timeout: 10_000 });
    assert.equal(await page.getByRole('button', { name: 'Vote' }).isDisabled(), true);
    await page.getByRole('button', { name: 'Chat', exact: true }).click();
    assert.equal(await page.getByRole('button', { name: 'Send' }).isDisabled(), true);
    assert.equal(await page.getByLabel('Message').isDisabled(), true);
    await context.close();
  });
});

describe('the desktop side', () => {
  it('reports the twelve now-playing fields and the nulled report on leaving', async () => {
    const id = 'now-playing';
    await control('/state/rooms', { id, name: 'Now Playing' });
    const { page, context } = await openRoom(id);
    await control(`/state/rooms/${id}/playback`, { current: video('n1'), positionMs: 1_000 });
    const reports = () => page.evaluate(() => window.__bridgeCalls.filter(([name]) => name === 'nowPlaying').map(([, args]) => args[0]));
    const expected = {
      roomId: id, roomName: 'Now Playing', title: 'Video n1', publisher: null, thumbnailUrl: 'https://127.0.0.1/thumb.jpg',
      durationMs: 200_000, positionMs: 1_000, positionAt: 0, volume: 100, isPlaying: true, canPlay: true, canSkip: true,
    };
    const matches = (r) => JSON.stringify({ ...r, positionAt: 0 }) === JSON.stringify(expected);
    await waitFor(async () => (await reports()).some(matches), 'the report').catch(async (error) => {
      throw new Error(`${error.message}; reports: ${JSON.stringify(await reports())}`);
    });
    assert.ok((await reports()).every((r) => Object.keys(r).length === 12));
    // Popping the player out hands the room to the floating window: this window's room view goes.
    await page.getByRole('button', { name: 'Open floating player' }).click();
    const left = await waitFor(async () => (await reports()).find((r) => r.roomId === null), 'the nulled report');
    assert.deepEqual({ ...left, positionAt: 0 }, {
      roomId: null, roomName: null, title: null, publisher: null, thumbnailUrl: null,
      durationMs: 0, positionMs: 0, positionAt: 0, volume: 0, isPlaying: false, canPlay: false, canSkip: false,
    });
    await context.close();
  });

  it('lists a room opened before under "Recent" on the home page and keeps the tab picked', async () => {
    const id = 'recent-room';
    await control('/state/rooms', { id, name: 'Recent Room' });
    // With auto-rejoin on, the home page as a document's first page would go back into the room.
    const { page, context } = await openRoom(id, { storage: { 'quib-auto-rejoin': '{"state":{"enabled":false},"version":0}' } });
    await page.goto('/');
    await page.locator('[data-room-lists="recent"]').getByRole('link', { name: 'Recent Room' }).waitFor({ timeout: 15_000 });
    await page.getByRole('tab', { name: 'Public' }).click();
    await page.locator('[data-room-lists="public"]').waitFor({ timeout: 5_000 });
    const cookies = await context.cookies();
    assert.equal(cookies.find((c) => c.name === 'quib-room-tab-music')?.value, 'public');
    await context.close();
  });

  it('a start at "/library" after closing in a room rejoins it', async () => {
    const id = 'rejoin';
    await control('/state/rooms', { id, name: 'Rejoin' });
    const { page, context } = await openRoom(id, { storage: { 'quib-auto-rejoin': '{"state":{"enabled":true},"version":0}' } });
    assert.equal(await page.evaluate(() => localStorage.getItem('quib:room-reminder')), id);
    const cookies = await context.cookies();
    assert.ok(cookies.some((c) => c.name === 'quib-recent-rooms-music' && decodeURIComponent(c.value).includes(`"id":"${id}"`)));
    // The next start of the program: a new document at "/library" in the same profile, once this
    // start has counted as finished.
    await waitFor(() => page.evaluate(() => localStorage.getItem('quib-desktop-starting') === null), 'the start to finish', 10_000);
    const next = await context.newPage();
    await page.close();
    await next.goto('/library');
    await next.waitForSelector(`[data-page="room"][data-room-id="${id}"]`, { timeout: 15_000 });
    await context.close();
  });
});
