// The native menus that the frame asks for through the recording bridge: what they offer in the
// page's state, and what a chosen entry does.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { openPage, sharedStack } from './harness.mjs';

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
