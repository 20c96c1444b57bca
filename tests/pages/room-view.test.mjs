// The desktop room view against the stand-in service through the real program: the transport, the
// inspector and its page commands, the party view with cinema mode, the players' own texts on the
// stage, with the recording bridge.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { controlCall, openPage, openRoomPage, poll, sharedStack } from './harness.mjs';

const stack = sharedStack({ before, after, beforeEach });
const control = (route, body) => controlCall(stack().control, route, body);
const video = (id, duration = 200) => ({ id, sourceType: 'youtube', sourceId: `yt-${id}`, title: `Video ${id}`, publisher: 'Channel', duration });

const openRoom = (id, options = {}, suffix = '') => openRoomPage(stack(), id, options, suffix);

const command = (page, text) => page.evaluate((detail) => window.dispatchEvent(new CustomEvent('quib-command', { detail })), text);
const bridgeCalls = (page, name) => page.evaluate((n) => window.__bridgeCalls.filter(([call]) => call === n).map(([, args]) => args), name);
const shownPath = (page) => page.evaluate(() => location.pathname + location.search);

const waitFor = poll;

describe('the inspector', () => {
  it('follows its page commands: another panel opens there, the shown one closes the inspector', async () => {
    const id = 'inspector-room';
    await control('/state/rooms', { id, name: 'Inspector Room', items: [{ id: 'q1', title: 'Queued One' }] });
    const { page, context } = await openRoom(id, {}, '?tab=x');
    const inspector = page.locator('[data-inspector]');
    assert.equal(await inspector.getAttribute('data-inspector'), 'queue');
    const entries = await page.evaluate(() => history.length);
    // The room view stays while its panels switch: one that gave way to a spinner while a panel's
    // code loaded would come back afresh, and drop the page commands that arrive meanwhile.
    await page.evaluate(() => {
      const view = document.querySelector('[data-page="room"]');
      window.__roomViewLeft = 0;
      new MutationObserver((records) => {
        for (const record of records) for (const node of record.removedNodes) if (node.contains(view)) window.__roomViewLeft++;
      }).observe(document.body, { childList: true, subtree: true });
    });

    for (const [text, path, shown] of [
      ['inspector-chat', `/${id}/chat?tab=x`, 'chat'],
      ['inspector-chat', `/${id}/chat?tab=x`, null],
      ['inspector-people', `/${id}/people?tab=x`, 'people'],
      ['inspector-queue', `/${id}?tab=x`, 'queue'],
      ['inspector-queue', `/${id}?tab=x`, null],
      ['inspector-queue', `/${id}?tab=x`, 'queue'],
    ]) {
      await command(page, text);
      await waitFor(async () => (await shownPath(page)) === path, `${text} to show ${path}`);
      if (shown === null) await inspector.waitFor({ state: 'detached', timeout: 5_000 });
      else await page.locator(`[data-inspector="${shown}"]`).waitFor({ timeout: 5_000 });
    }
    assert.equal(await page.evaluate(() => history.length), entries, 'the panels replace the history entry');
    assert.equal(await page.evaluate(() => window.__roomViewLeft), 0, 'the room view stayed');
    assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('quib-desktop-ui'))), { sidebarOpen: true, inspectorOpen: true });
    await page.getByText('Queued One').waitFor({ timeout: 5_000 });

    // "search" from the chat returns to the queue with its filter focused.
    await command(page, 'inspector-chat');
    await waitFor(async () => (await shownPath(page)) === `/${id}/chat?tab=x`, 'the chat');
    await command(page, 'search');
    await waitFor(async () => (await shownPath(page)) === `/${id}?tab=x`, 'the queue again');
    await waitFor(() => page.evaluate(() => document.activeElement?.getAttribute('aria-label') === 'Queue filter'), 'the focused filter');
    await page.keyboard.type('nothing like it');
    await page.getByText('Nothing in the queue matches.').waitFor({ timeout: 5_000 });
    assert.equal(await page.locator('[data-queue-count]').innerText(), '0/1');
    await context.close();
  });
});

describe('the party view', () => {
  it('fills the screen with cinema mode, shows the inspector with the join card, and Escape leaves it', async () => {
    const id = 'party-room';
    await control('/state/rooms', { id, name: 'Party Room' });
    const { page, context } = await openRoom(id, { storage: { 'quib-desktop-ui': '{"sidebarOpen":true,"inspectorOpen":false}' } });
    assert.equal(await page.locator('[data-inspector]').count(), 0);
    assert.deepEqual(await bridgeCalls(page, 'cinema'), []);

    await page.evaluate((path) => {
      history.pushState(history.state, '', path);
      dispatchEvent(new PopStateEvent('popstate', { state: history.state }));
    }, `/${id}?view=party`);
    await page.locator('[data-party="true"][data-page="room"]').waitFor({ timeout: 10_000 });
    await waitFor(async () => (await bridgeCalls(page, 'cinema')).length === 1, 'cinema mode');
    assert.deepEqual(await bridgeCalls(page, 'cinema'), [[true]]);
    assert.equal(await page.locator('header.desktop-drag').count(), 0, 'the header is hidden');
    const card = page.locator('[data-join-card]');
    await card.getByText('Party Room').waitFor({ timeout: 5_000 });
    assert.match(await card.locator('[data-share-link]').innerText(), new RegExp(`/${id}$`));
    await page.locator('[data-inspector="queue"]').waitFor({ timeout: 5_000 });

    // Escape in a text field stays in the party view.
    await page.locator('[data-inspector]').getByRole('button', { name: 'Filter the queue' }).click();
    await page.getByLabel('Queue filter').press('Escape');
    assert.equal(await shownPath(page), `/${id}?view=party`);

    const entries = await page.evaluate(() => history.length);
    await page.locator('body').press('Escape');
    await waitFor(async () => (await shownPath(page)) === `/${id}`, 'the party view to end');
    await waitFor(async () => (await bridgeCalls(page, 'cinema')).length === 2, 'cinema mode to end');
    assert.deepEqual(await bridgeCalls(page, 'cinema'), [[true], [false]]);
    assert.equal(await page.evaluate(() => history.length), entries);
    await page.locator('header.desktop-drag').waitFor({ timeout: 5_000 });
    assert.equal(await page.locator('[data-inspector]').count(), 0, 'the closed inspector stays closed');
    await context.close();
  });
});

describe('the stage', () => {
  it("shows the players' own texts readably in either theme", async () => {
    const id = 'stage-room';
    await control('/state/rooms', { id, name: 'Stage Room', current: video('s1') });
    for (const colorScheme of ['light', 'dark']) {
      const { page, context } = await openPage(stack().browser);
      await page.emulateMedia({ colorScheme });
      // Later routes are tried first: the provider's script does not load.
      await context.route('https://www.youtube.com/iframe_api', (route) => route.abort());
      await page.goto(`/${id}`);
      const text = page.locator('[data-player="youtube"] [role="alert"]', { hasText: 'Failed to load video player' });
      await text.waitFor({ timeout: 15_000 });
      const colours = await text.evaluate((node) => ({
        text: getComputedStyle(node).color,
        stage: getComputedStyle(document.querySelector('[data-stage]')).backgroundColor,
        dark: document.documentElement.classList.contains('dark'),
      }));
      assert.equal(colours.dark, colorScheme === 'dark', 'the page follows the system scheme');
      const ratio = contrast(colours.text, colours.stage);
      assert.ok(ratio >= 4.5, `${colorScheme}: ${colours.text} on ${colours.stage} has a contrast of ${ratio.toFixed(2)}`);
      await context.close();
    }
  });
});

/** The contrast ratio of two opaque "rgb(r, g, b)" colours, 1 to 21. */
function contrast(a, b) {
  const luminance = (colour) => {
    const [r, g, b] = colour.match(/\d+(\.\d+)?/g).slice(0, 3).map((c) => {
      const v = Number(c) / 255;
      return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [high, low] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (high + 0.05) / (low + 0.05);
}

describe('the transport', () => {
  it('shows what plays with its progress, the host badge and the listener count', async () => {
    const host = await control('/state/users', { name: 'Host' });
    const id = 'transport-room';
    await control('/state/rooms', { id, name: 'Transport Room', mode: 'host', hostId: host.userId, admins: [host.userId] });
    await control(`/state/rooms/${id}/playback`, { current: { ...video('t1', 200), sourceId: 'tTransport1' }, positionMs: 65_000 });
    const [name, value] = host.cookie.split('=');
    const { page, context } = await openRoom(id, { cookies: [{ name, value }] });
    const transport = page.locator('[data-transport]');
    await transport.locator('[data-now-title]', { hasText: 'Video t1' }).waitFor({ timeout: 10_000 });
    assert.equal(await transport.locator('[data-now-publisher]').innerText(), 'Channel');
    assert.equal(await transport.getByRole('link', { name: 'Open in YouTube' }).getAttribute('href'), 'https://www.youtube.com/watch?v=tTransport1');
    await transport.locator('[data-hosting]', { hasText: 'Hosting' }).waitFor({ timeout: 10_000 });
    assert.equal(await transport.locator('[data-progress-duration]').innerText(), '3:20');
    const first = await transport.locator('[data-progress-elapsed]').innerText();
    assert.match(first, /^1:0\d$/);
    await waitFor(async () => (await transport.locator('[data-progress-elapsed]').innerText()) !== first, 'the progress to move');
    await waitFor(async () => (await transport.locator('[data-listeners]').innerText()) === '1', 'the listener count');
    const pause = transport.getByRole('button', { name: 'Pause' });
    assert.equal(await pause.getAttribute('title'), 'Pause (Space)');
    assert.equal(await transport.getByRole('button', { name: 'Resync playback' }).count(), 0, 'the host has nothing to resync');
    await context.close();
  });

  it('an empty room says what to add', async () => {
    const id = 'empty-watch';
    await control('/state/rooms', { id, name: 'Empty Watch', roomType: 'WATCH' });
    const { page, context } = await openRoom(id);
    const transport = page.locator('[data-transport]');
    await transport.getByText('Nothing playing').waitFor({ timeout: 10_000 });
    await transport.getByText('Add a video to start watching').waitFor({ timeout: 5_000 });
    assert.deepEqual(await transport.locator('[data-progress] span').allInnerTexts(), ['0:00', '0:00']);
    assert.equal(await transport.getByRole('button', { name: 'Play', exact: true }).isDisabled(), true);
    await context.close();
  });

  it('the wheel over the volume moves it by 5 a step', async () => {
    const id = 'volume-room';
    await control('/state/rooms', { id, name: 'Volume Room' });
    const { page, context } = await openRoom(id, { storage: { 'nuvas-player-volume': '50' } });
    const slider = page.getByRole('slider', { name: 'Player volume' });
    assert.equal(await slider.getAttribute('aria-valuetext'), '50 percent');
    await slider.hover();
    await page.mouse.wheel(0, -100);
    await waitFor(async () => (await slider.getAttribute('aria-valuetext')) === '55 percent', 'the volume to go up');
    await page.mouse.wheel(0, 100);
    await page.mouse.wheel(0, 100);
    await waitFor(async () => (await slider.getAttribute('aria-valuetext')) === '45 percent', 'the volume to go down');
    assert.equal(await page.evaluate(() => localStorage.getItem('nuvas-player-volume')), '45');
    await page.getByRole('button', { name: 'Mute player' }).click();
    assert.equal(await slider.getAttribute('aria-valuetext'), '0 percent');
    await page.getByRole('button', { name: 'Unmute player' }).click();
    assert.equal(await slider.getAttribute('aria-valuetext'), '45 percent');
    await context.close();
  });
});

describe('the floating window', () => {
  it('shows only the player and its bar, goes back or closes through the bridge, and never enters cinema mode', async () => {
    const id = 'floating-room';
    await control('/state/rooms', { id, name: 'Floating Room' });
    await control(`/state/rooms/${id}/playback`, { current: video('f1') });
    const userAgent = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/605.1.15 QuibDesktop/0.1.28 QuibFloating';
    const { page, context } = await openRoom(id, { userAgent }, '?view=party');
    const bar = page.locator('[data-floating-bar]');
    await bar.locator('[data-now-title]', { hasText: 'Video f1' }).waitFor({ timeout: 10_000 });
    assert.equal(await page.locator('[data-shell-frame]').count(), 0);
    assert.equal(await page.locator('[data-transport]').count(), 0);
    assert.match(await bar.getAttribute('class'), /\bdesktop-drag\b/);
    assert.equal(await bar.getByRole('button', { name: 'Pause' }).getAttribute('title'), 'Pause (Space)');
    assert.equal(await bar.getByRole('button', { name: 'Next' }).getAttribute('title'), 'Next (Ctrl+→)');
    await bar.getByText('Floating Room').waitFor();

    const back = bar.getByRole('button', { name: 'Back to Floating Room in Quib' });
    assert.equal(await back.getAttribute('title'), 'Back to Quib');
    await back.click();
    const close = bar.getByRole('button', { name: 'Close player' });
    assert.equal(await close.getAttribute('title'), 'Close (stops playback)');
    await close.click();
    await waitFor(async () => (await bridgeCalls(page, 'floating')).length === 2, 'the two floating calls');
    assert.deepEqual(await bridgeCalls(page, 'floating'), [['return', null], ['close', null]]);
    assert.deepEqual(await bridgeCalls(page, 'cinema'), []);
    await context.close();
  });
});

describe('leaving the room page', () => {
  it('keeps the room playing minimised, or hands it to the floating window when that is preferred', async () => {
    const id = 'leave-room';
    await control('/state/rooms', { id, name: 'Leave Room' });
    await control(`/state/rooms/${id}/playback`, { current: video('l1') });
    for (const preferred of [false, true]) {
      const storage = {
        'quib-desktop-floating-player': '1',
        'quib-persistent-player': JSON.stringify({ state: { enabled: preferred }, version: 0 }),
      };
      const { page, context } = await openRoom(id, { storage });
      await page.locator('[data-transport] [data-now-title]', { hasText: 'Video l1' }).waitFor({ timeout: 10_000 });
      await page.getByRole('link', { name: 'Discover' }).first().click();
      await page.locator('[data-page="Library"]').waitFor({ timeout: 10_000 });
      if (preferred) {
        await waitFor(async () => (await bridgeCalls(page, 'floating')).length === 1, 'the hand-off');
        assert.deepEqual(await bridgeCalls(page, 'floating'), [['open', id]]);
        assert.equal(await page.locator('[data-mini-player]').count(), 0);
        await page.locator(`[data-room-card="${id}"]`, { hasText: 'Playing in the floating player' }).waitFor({ timeout: 5_000 });
        // The floating window closed: its room ends here too, and the card goes.
        await command(page, 'floating-closed');
        await page.locator(`[data-room-card="${id}"]`).waitFor({ state: 'detached', timeout: 5_000 });
        assert.equal(await page.locator('[data-mini-player]').count(), 0);
      } else {
        const mini = page.locator(`[data-mini-player="${id}"]`);
        await mini.getByText('Video l1').waitFor({ timeout: 10_000 });
        await mini.getByRole('button', { name: 'Pause' }).waitFor();
        assert.deepEqual(await bridgeCalls(page, 'floating'), []);
        await mini.getByRole('button', { name: 'Open floating player' }).click();
        await waitFor(async () => (await bridgeCalls(page, 'floating')).length === 1, 'the pop-out');
        assert.deepEqual(await bridgeCalls(page, 'floating'), [['open', id]]);
        await mini.waitFor({ state: 'detached', timeout: 5_000 });
      }
      await context.close();
    }
  });
});
