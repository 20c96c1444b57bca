// The provider players in the real page with the stand-in provider scripts: levels reaching a
// playing video, the room preview's silence, errors that belong to their item, an item change
// before the player is ready, and the SoundCloud widget's listeners.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { controlCall, openPage, poll, sharedStack } from './harness.mjs';

const stack = sharedStack({ before, after, beforeEach });
const control = (route, body) => controlCall(stack().control, route, body);
const video = (id, duration = 200) => ({ id, sourceType: 'youtube', sourceId: `yt-${id}`, title: `Video ${id}`, publisher: 'Channel', duration });
const track = (id) => ({ id, sourceType: 'soundcloud', sourceId: `${id}00`, providerUrl: `https://soundcloud.com/artist/${id}`, title: `Track ${id}`, duration: 200 });
const command = (page, text) => page.evaluate((detail) => window.dispatchEvent(new CustomEvent('quib-command', { detail })), text);

/**
 * Opens a room page; `init` runs in the page before any of its scripts, and `clock` puts the page's
 * timers under the test's control from the start.
 */
async function openRoom(id, { init, clock = false, ...options } = {}) {
  const opened = await openPage(stack().browser, options);
  if (init) await opened.context.addInitScript(init);
  if (clock) await opened.page.clock.install();
  await opened.page.goto(`/${id}`);
  await opened.page.waitForSelector(`[data-page="room"][data-room-id="${id}"]`, { timeout: 15_000 });
  await control(`/wait?stream=${encodeURIComponent(`room:${id}`)}&clients=1&timeoutMs=15000`);
  return opened;
}

/** The stand-in YouTube player showing `videoId` (the last one made for it), as plain fields. */
const youtube = (page, videoId) =>
  page.evaluate((wanted) => {
    const player = [...(window.__yt?.players ?? [])].reverse().find((p) => p.videoId === wanted && !p.destroyed);
    return player ? { videoId: player.videoId, state: player.getPlayerState(), volume: player.volume, muted: player.muted } : null;
  }, videoId);

const PLAYING = 1;
const PAUSED = 2;

/** The room's stand-in SoundCloud widget, in the YouTube player's terms (it has no mute). */
const soundcloud = (page) =>
  page.evaluate(
    ({ playing, paused }) => {
      const entry = [...(window.__sc?.widgets ?? new Map())].find(([frame]) => frame.id === 'sc-widget')?.[1];
      return entry ? { state: entry.state.playing ? playing : paused, volume: entry.state.volume } : null;
    },
    { playing: PLAYING, paused: PAUSED },
  );

/** Waits until the player of `videoId` ("sc-widget": the room's widget) matches every field of `expected`. */
async function expectPlayer(page, videoId, expected, what) {
  let last = null;
  await poll(async () => {
    last = await (videoId === 'sc-widget' ? soundcloud(page) : youtube(page, videoId));
    return last && Object.entries(expected).every(([key, value]) => last[key] === value);
  }, `${what}: ${JSON.stringify(expected)}`).catch((error) => {
    throw new Error(`${error.message}; the player: ${JSON.stringify(last)}`);
  });
}

describe('player volume', () => {
  for (const [provider, item, player] of [['YouTube', video('v1'), 'yt-v1'], ['SoundCloud', track('t1'), 'sc-widget']]) {
    it(`follows every level and mute change while the ${provider} player plays`, async () => {
      const id = `volume-${provider.toLowerCase()}`;
      await control('/state/rooms', { id, name: `Volume ${provider}` });
      await control(`/state/rooms/${id}/playback`, { current: item });
      const { page, context } = await openRoom(id);
      const expectLevel = ({ muted, ...fields }, what) =>
        expectPlayer(page, player, { ...fields, ...(provider === 'YouTube' && { muted }), state: PLAYING }, what);
      await expectLevel({ volume: 100, muted: false }, 'the player to play');

      const steps = [
        ['the tray panel’s level', () => command(page, 'volume:40'), { volume: 40, muted: false }],
        ['the mute command', () => command(page, 'mute'), { volume: 0, muted: true }],
        ['the mute command again', () => command(page, 'mute'), { volume: 40, muted: false }],
        ['a media key', () => command(page, 'volume-down'), { volume: 30, muted: false }],
        ['the slider', () => page.getByLabel('Player volume').fill('70'), { volume: 70, muted: false }],
        ['the wheel', async () => {
          await page.locator('[data-transport] [data-volume-control]').hover();
          await page.mouse.wheel(0, -100);
        }, { volume: 75, muted: false }],
        ['the mute button', () => page.getByRole('button', { name: 'Mute player' }).click(), { volume: 0, muted: true }],
        ['the keyboard', async () => {
          await page.locator('body').focus();
          await page.keyboard.press('Control+ArrowUp');
        }, { volume: 10, muted: false }],
      ];
      for (const [what, act, expected] of steps) {
        await act();
        await expectLevel(expected, what);
      }
      await context.close();
    });
  }

  it('goes silent while a room preview plays, gets its level back after it, and the preview follows the level', async () => {
    const id = 'silenced-room';
    await control('/state/rooms', { id, name: 'Silenced Room' });
    await control('/state/rooms', { id: 'previewed-room', name: 'Previewed Room', settings: { public: true } });
    await control('/state/rooms/previewed-room/playback', { current: video('p1'), positionMs: 20_000 });
    const { page, context } = await openRoom(id);
    // The room stays mounted, minimised, away from its page; nothing plays in it yet, so the
    // preview is offered.
    await page.getByRole('link', { name: 'Discover' }).first().click();
    await page.getByRole('button', { name: 'Preview Previewed Room' }).click();
    await page.locator('[data-room-preview="previewed-room"]').waitFor({ timeout: 10_000 });
    await expectPlayer(page, 'yt-p1', { state: PLAYING, volume: 100 }, 'the preview to play');

    await control(`/state/rooms/${id}/playback`, { current: video('s1') });
    await expectPlayer(page, 'yt-s1', { state: PLAYING, volume: 0, muted: true }, 'the room’s video silent under the preview');
    await command(page, 'volume:60');
    await expectPlayer(page, 'yt-p1', { state: PLAYING, volume: 60 }, 'the preview at the new level');
    await expectPlayer(page, 'yt-s1', { volume: 0, muted: true }, 'the room’s video still silent');

    await page.getByRole('button', { name: 'Stop preview' }).click();
    await page.locator('[data-room-preview]').waitFor({ state: 'detached', timeout: 5_000 });
    await expectPlayer(page, 'yt-s1', { state: PLAYING, volume: 60, muted: false }, 'the room’s video at its level again');
    await context.close();
  });
});

describe('video player items', () => {
  it('shows the error overlay over the item that failed only', async () => {
    const id = 'error-room';
    await control('/state/rooms', { id, name: 'Error Room', current: video('e1'), items: [video('e2')] });
    const { page, context } = await openRoom(id);
    await expectPlayer(page, 'yt-e1', { state: PLAYING }, 'the video to play');
    // The service moves on once the failure is reported; held a moment so the overlay can be seen.
    await control('/script', { path: `/api/v2/rooms/${id}/failures`, method: 'POST', pass: true, delayMs: 1_500 });
    const overlay = page.locator('[data-player="youtube"] [data-player-error]');
    await page.evaluate(() => window.__yt.players.find((p) => p.videoId === 'yt-e1').fail(150));
    await overlay.getByText('This video is unavailable in the embedded player.').waitFor({ timeout: 5_000 });

    await expectPlayer(page, 'yt-e2', { state: PLAYING }, 'the next video to play');
    await overlay.waitFor({ state: 'detached', timeout: 5_000 });
    assert.equal(await page.evaluate(() => window.__yt.players.length), 1);
    await context.close();
  });

  it('plays the item that shows when the item changed before the player was ready', async () => {
    const id = 'early-room';
    await control('/state/rooms', { id, name: 'Early Room' });
    await control(`/state/rooms/${id}/playback`, { current: video('a1') });
    const { page, context } = await openRoom(id, { init: () => (window.__ytHoldReady = true) });
    await poll(() => page.evaluate(() => window.__yt?.players.length === 1), 'the player to be made');
    assert.equal(await page.evaluate(() => window.__yt.players[0].options.videoId), 'yt-a1');

    await control(`/state/rooms/${id}/playback`, { current: video('a2') });
    await page.locator('[data-transport] [data-now-title]', { hasText: 'Video a2' }).waitFor({ timeout: 10_000 });
    await page.evaluate(() => window.__yt.ready());
    await expectPlayer(page, 'yt-a2', { state: PLAYING }, 'the shown item to play');
    assert.equal(await page.evaluate(() => window.__yt.players.length), 1);
    assert.equal(await youtube(page, 'yt-a1'), null, 'the old video is no longer in the player');
    await context.close();
  });
});

describe('SoundCloud widget', () => {
  it('keeps one set of listeners over many tracks and removes them when the player goes', async () => {
    const id = 'listeners-room';
    await control('/state/rooms', { id, name: 'Listeners Room' });
    await control(`/state/rooms/${id}/playback`, { current: track('t0') });
    const { page, context } = await openRoom(id);
    const widgetAt = (name) => page.frames().some((frame) => frame.url().includes(encodeURIComponent(`https://soundcloud.com/artist/${name}`)));
    await poll(() => widgetAt('t0') && page.evaluate(() => window.__sc?.listeners().length === 1), 'the widget');
    for (let n = 1; n <= 20; n++) {
      await control(`/state/rooms/${id}/playback`, { current: track(`t${n}`) });
      await poll(() => widgetAt(`t${n}`), `the widget to load track ${n}`);
    }
    const [counts] = await page.evaluate(() => window.__sc.listeners());
    assert.deepEqual(Object.keys(counts).sort(), ['error', 'finish', 'pause', 'play', 'playProgress', 'ready', 'seek']);
    assert.ok(Object.values(counts).every((count) => count === 1), JSON.stringify(counts));

    // A video item and no track queued: the SoundCloud player goes, and its listeners with it.
    await control(`/state/rooms/${id}/playback`, { current: video('after') });
    await page.locator('[data-player="soundcloud"]').waitFor({ state: 'detached', timeout: 10_000 });
    assert.deepEqual(await page.evaluate(() => window.__sc.listeners()), [{}]);
    await context.close();
  });

  it('binds the SoundCloud preview’s listeners once for each item it plays', async () => {
    const id = 'previewed-cloud';
    await control('/state/rooms', { id, name: 'Previewed Cloud', settings: { public: true } });
    await control(`/state/rooms/${id}/playback`, { current: track('c1') });
    const { page, context } = await openPage(stack().browser);
    await page.goto('/library');
    await page.getByRole('button', { name: 'Preview Previewed Cloud' }).click();
    await page.locator('[data-room-preview] iframe[title="SoundCloud player"]').waitFor({ timeout: 10_000 });
    await poll(() => page.evaluate(() => window.__sc?.listeners()[0]?.finish === 1), 'the preview’s widget');
    // The room moves on; the preview's item ends and it loads the room's new item.
    await control(`/state/rooms/${id}/playback`, { current: track('c2') });
    const plays = await page.evaluate(() => window.__sc.calls.filter((c) => c.name === 'play').length);
    await page.evaluate(() => window.__sc.emit('finish'));
    await page.locator('[data-room-preview]', { hasText: 'Track c2' }).waitFor({ timeout: 10_000 });
    await poll(async () => (await page.evaluate(() => window.__sc.calls.filter((c) => c.name === 'play').length)) > plays, 'the next item to play');
    assert.deepEqual(await page.evaluate(() => window.__sc.listeners()), [{ ready: 1, finish: 1, error: 1 }]);
    await context.close();
  });
});

describe('alignment with the room', () => {
  it('obeys the room’s pause after a quick local pause and play', async () => {
    const id = 'quick-pause';
    await control('/state/rooms', { id, name: 'Quick Pause' });
    await control(`/state/rooms/${id}/playback`, { current: video('q1'), positionMs: 10_000 });
    const { page, context } = await openRoom(id, { clock: true });
    await expectPlayer(page, 'yt-q1', { state: PLAYING }, 'the video to play');
    // The page's timers stand still, so no check of the player falls between the listener's
    // pause and play.
    await page.clock.pauseAt(Date.now() + 500);
    await page.getByRole('button', { name: 'Pause' }).click();
    await expectPlayer(page, 'yt-q1', { state: PAUSED }, 'the listener’s pause');
    await page.getByRole('button', { name: 'Play', exact: true }).click();
    await expectPlayer(page, 'yt-q1', { state: PLAYING }, 'the listener’s play');
    await page.clock.runFor(1_100);
    await page.clock.resume();

    await control(`/state/rooms/${id}/playback`, { current: video('q1'), isPlaying: false, positionMs: 12_000 });
    await expectPlayer(page, 'yt-q1', { state: PAUSED }, 'the room’s pause');
    await page.getByRole('button', { name: 'Play', exact: true }).waitFor({ timeout: 5_000 });
    await context.close();
  });
});
