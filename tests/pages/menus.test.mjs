// The native menus that the frame asks for through the recording bridge: what they offer in the
// page's state, and what a chosen entry does.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { controlCall, openPage, ORIGIN, sharedStack } from './harness.mjs';

const stack = sharedStack({ before, after, beforeEach });

/** A page at `path` whose next native menus answer what `answer` sets; `menus()` lists the asks. */
async function openFrame(path) {
  const opened = await openPage(stack().browser);
  await opened.page.goto(path);
  const answer = (id) => opened.page.evaluate((value) => (window.__menuAnswer = value), id);
  const menus = () => opened.page.evaluate(() => window.__bridgeCalls.filter(([name]) => name === 'menu').map(([, args]) => args));
  await opened.page.evaluate(() => {
    window.__commands = [];
    window.addEventListener('quib-command', (event) => window.__commands.push(event.detail));
  });
  return { ...opened, answer, menus };
}

describe('the sidebar settings menu', () => {
  it('opens above the button with the theme checked, sets the theme and sends the settings command', async () => {
    const { page, context, answer, menus } = await openFrame('/library');
    const settings = page.getByRole('complementary', { name: 'Sidebar' }).getByRole('button', { name: 'Settings' });
    await settings.waitFor({ timeout: 15_000 });

    await answer('theme:light');
    await settings.click({ button: 'right' });
    await page.waitForFunction(() => document.documentElement.classList.contains('theme-light'), null, { timeout: 10_000 });
    await answer('settings');
    await settings.click({ button: 'right' });
    await page.waitForFunction(() => window.__commands.includes('settings'), null, { timeout: 10_000 });

    const [[first, at], [second]] = await menus();
    assert.deepEqual(first.map((item) => item.id ?? item.label ?? '---'), ['settings', '---', 'Appearance', '---', 'help']);
    const checked = (items) => items[2].submenu.filter((item) => item.checked).map((item) => item.id);
    assert.equal(checked(first).length, 1);
    assert.deepEqual(checked(second), ['theme:light']);
    const box = await settings.boundingBox();
    assert.deepEqual(at, { x: box.x, y: box.y - 6 });
    // A right click only opens the menu: the page's own context menu and the left-click action stay away.
    assert.deepEqual(await page.evaluate(() => window.__commands), ['settings']);
    await context.close();
  });
});

describe('the queue row menu', () => {
  it('offers the provider page only for a safe link, copies it and votes', async () => {
    const id = 'queue-menu';
    const items = [
      { id: 'q-yt', sourceType: 'youtube', sourceId: 'dQw4w9WgXcQ', title: 'Tube Song', duration: 200 },
      { id: 'q-sc', sourceType: 'soundcloud', sourceId: '123', providerUrl: 'javascript:alert(document.cookie)', title: 'Cloud Song', duration: 200 },
    ];
    const current = { id: 'q-now', sourceType: 'youtube', sourceId: 'aaaaaaaaaaa', title: 'Now', duration: 200 };
    await controlCall(stack().control, '/state/rooms', { id, name: 'Queue Menu', items, current, isPlaying: false });
    const { page, context, answer, menus } = await openFrame(`/${id}`);
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: ORIGIN });
    const row = (itemId) => page.locator(`[data-queue-item="${itemId}"]`);
    await row('q-sc').waitFor({ timeout: 15_000 });

    await answer('copy');
    await row('q-yt').click({ button: 'right' });
    await page.getByRole('status').getByText('Link copied', { exact: true }).waitFor({ timeout: 10_000 });
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'https://www.youtube.com/watch?v=dQw4w9WgXcQ');

    // A forged answer for an entry the row did not offer does nothing.
    await answer('open');
    const pages = context.pages().length;
    await row('q-sc').click({ button: 'right' });
    await answer('vote');
    await row('q-sc').click({ button: 'right' });
    const voted = `/api/v3/rooms/${id}/items/q-sc`;
    await waitForLog((r) => r.method === 'POST' && r.target === voted, 'the vote');

    const shown = (await menus()).map(([entries, at]) => [entries.map((e) => e.id ?? '---'), entries[0].enabled, at]);
    assert.deepEqual(shown, [
      [['vote', '---', 'open', 'copy'], true, null],
      [['vote', '---'], true, null],
      [['vote', '---'], true, null],
    ]);
    assert.equal(context.pages().length, pages, 'nothing opened');
    await context.close();
  });
});

async function waitForLog(match, what) {
  const until = Date.now() + 10_000;
  for (;;) {
    const { requests } = await controlCall(stack().control, '/log');
    if (requests.some(match)) return;
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
