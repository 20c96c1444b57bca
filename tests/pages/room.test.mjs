// The room page against the stand-in service through the real program: the room stream, the
// stores, the stand-in YouTube player and the recording bridge.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { controlCall, openPage, openRoomPage, poll, startStack } from './harness.mjs';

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

/** Opens a room page whose documents first run `init` (a function of no arguments). */
async function openRoomWith(id, options, init) {
  const opened = await openPage(stack.browser, options);
  await opened.context.addInitScript(init);
  await opened.page.goto(`/${id}`);
  await opened.page.waitForSelector(`[data-page="room"][data-room-id="${id}"]`, { timeout: 15_000 });
  await control(`/wait?stream=${encodeURIComponent(`room:${id}`)}&clients=1&timeoutMs=15000`);
  return opened;
}

/** Notes, on the page's clock, every skip the page posts. */
function noteSkips() {
  const skips = [];
  Object.defineProperty(window, '__skips', { value: skips });
  const fetch = window.fetch;
  window.fetch = function (input, init) {
    const url = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
    if (/\/skips(\?|$)/.test(url)) skips.push(Date.now());
    return fetch.call(this, input, init);
  };
}

/** Notes every position state the page gives the system's media session. */
function notePositionStates() {
  const states = [];
  Object.defineProperty(window, '__positionStates', { value: states });
  const media = navigator.mediaSession;
  if (!media) return;
  const set = media.setPositionState?.bind(media);
  media.setPositionState = (state) => {
    states.push(state ?? null);
    set?.(state);
  };
}

const nowPlaying = (page) => page.evaluate(() => window.__bridgeCalls.filter(([name]) => name === 'nowPlaying').map(([, args]) => args[0]));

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

describe('a listener’s own pause', () => {
  it('shows the desktop and the system media controls where the page holds the item, not the room’s record', async () => {
    const id = 'paused-report';
    await control('/state/rooms', { id, name: 'Paused Report' });
    const { page, context } = await openRoomWith(id, {}, notePositionStates);
    // The room's record says 30 s, made 120 s ago: the page plays at 150 s.
    await control(`/state/rooms/${id}/playback`, { current: video('p1', 300), positionMs: 30_000, stateAgeMs: 120_000 });
    await page.locator('[data-now-title]', { hasText: 'Video p1' }).waitFor({ timeout: 10_000 });
    await page.getByRole('button', { name: 'Pause' }).click();
    const paused = await waitFor(async () => (await nowPlaying(page)).findLast((r) => r.title === 'Video p1' && !r.isPlaying), 'the paused report');
    assert.ok(paused.positionMs >= 149_000 && paused.positionMs <= 155_000, `reported ${paused.positionMs}`);
    const shown = await waitFor(() => page.evaluate(() => window.__positionStates.findLast((state) => state?.duration === 300)), 'the paused position state');
    assert.ok(shown.position >= 149 && shown.position <= 155, `the media session shows ${shown.position}`);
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
    const { page, context } = await openRoomWith(id, { cookies: [{ name, value }] }, noteSkips);
    // The page clock stands still, so the item's time passes only as the test lets it.
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 500);
    // The record goes out as it is, so the service does not move the room on while the page's
    // clock is held (its own clock runs on).
    const item = { ...video('s1', 60), thumbnailUrl: 'https://127.0.0.1/thumb.jpg', addedAt: new Date().toISOString() };
    const record = { currentPlaylistItem: item, isPlaying: true, positionMs: 50_000, updatedAt: new Date().toISOString(), serverTimeMs: Date.now() };
    await control(`/state/rooms/${id}/events`, { event: 'playback_update', data: record });
    // Where the page holds the item's position, on its own clock: the desktop's report says.
    const report = await waitFor(async () => {
      await page.clock.runFor(1);
      return (await nowPlaying(page)).find((r) => r.title === 'Video s1' && r.isPlaying);
    }, 'the report of the item');
    const due = report.positionAt + (60_000 - 750 - report.positionMs);
    const skips = () => page.evaluate(() => window.__skips.length);
    await page.clock.runFor(due - 200 - (await page.evaluate(() => Date.now())));
    assert.equal(await skips(), 0, 'no skip 200 ms before it is due');
    // A skip at the item's very end would come 750 ms after it is due: the page's own timers run
    // in small steps up to 450 ms past it, so that the post on its way goes out.
    for (let step = 0; step < 13 && (await skips()) === 0; step++) await page.clock.runFor(50);
    assert.equal(await skips(), 1, 'the skip, within 450 ms after it is due');
    await page.clock.runFor(3_000);
    assert.equal(await skips(), 1);
    const posted = () => requestsSince(0, (r) => r.method === 'POST' && r.target === `/api/v2/rooms/${id}/skips`);
    await waitFor(async () => (await posted()).length >= 1, 'the skip to reach the service');
    assert.equal((await posted()).length, 1);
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

  it('a generation that ended while the room was open stays ended when the user comes back to the room', async () => {
    const id = 'generation-return';
    await control('/state/rooms', { id, name: 'Generation Return', isGenerating: true });
    const { page, context } = await openRoom(id);
    const generating = page.getByText('Generating songs…');
    await generating.waitFor({ timeout: 10_000 });
    await control(`/state/rooms/${id}/events`, { event: 'generation_update', data: { status: 'completed' } });
    await generating.waitFor({ state: 'detached', timeout: 10_000 });
    await page.getByRole('link', { name: 'Discover' }).first().click();
    await page.waitForURL((url) => url.pathname === '/library', { timeout: 10_000, waitUntil: 'commit' });
    await page.locator('[data-mini-room-link]').click();
    await page.waitForSelector(`[data-page="room"][data-room-id="${id}"]`, { timeout: 15_000 });
    await page.locator('[data-now-title]').waitFor({ timeout: 10_000 });
    assert.equal(await generating.count(), 0);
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

  it('goes on from its cursor when the chat panel opens again', async () => {
    const id = 'chat-cursor';
    await control('/state/rooms', { id, name: 'Chat Cursor' });
    // With "Show chat" off, the chat stream runs only while the panel is open.
    const { page, context } = await openRoom(id, { storage: { 'quib-chat-preference': '{"state":{"enabled":false},"version":0}' } });
    const chatStream = `chat:${id}`;
    const toggle = page.getByRole('button', { name: 'Chat', exact: true });
    await toggle.click();
    await control(`/wait?stream=${encodeURIComponent(chatStream)}&clients=1&timeoutMs=15000`);
    await control(`/state/rooms/${id}/messages`, { id: 'm-first', userId: 'u-x', name: 'Xe', text: 'before the panel closed' });
    await page.getByText('before the panel closed').waitFor({ timeout: 10_000 });
    await toggle.click();
    await waitFor(async () => (await control('/streams')).streams[chatStream]?.clients === 0, 'the chat stream to close');
    const seq = await logEnd();
    await toggle.click();
    const [reopened] = await waitFor(() => requestsSince(seq, (r) => r.target.startsWith(`/api/v1/rooms/${id}/messages`)).then((l) => (l.length ? l : null)), 'the chat stream to open again');
    const cursor = new URL(reopened.target, 'https://service').searchParams.get('lastEventId');
    assert.ok(cursor, `reopened without a cursor: ${reopened.target}`);
    await control(`/wait?stream=${encodeURIComponent(chatStream)}&clients=1&timeoutMs=15000`);
    await control(`/state/rooms/${id}/messages`, { id: 'm-second', userId: 'u-x', name: 'Xe', text: 'after it opened again' });
    await page.getByText('after it opened again').waitFor({ timeout: 10_000 });
    assert.equal(await page.locator('[data-message="m-first"]').count(), 1);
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
