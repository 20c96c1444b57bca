// Sharing a room: the header's native menus through the recording bridge, the share panel with its
// QR code and embed code, and the room view's share commands.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { controlCall, openPage, ORIGIN, sharedStack } from './harness.mjs';

const stack = sharedStack({ before, after, beforeEach });
const ROOM = { id: 'share-room', name: 'Share Room Test' };

/** The room page with the clipboard open to it; `answer` is what the next native menu answers. */
async function openRoom(path = `/${ROOM.id}`) {
  await controlCall(stack().control, '/state/rooms', ROOM);
  const opened = await openPage(stack().browser);
  await opened.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: ORIGIN });
  await opened.page.goto(path);
  await opened.page.waitForSelector(`[data-page="room"][data-room-id="${ROOM.id}"]`, { timeout: 15_000 });
  const answer = (id) => opened.page.evaluate((value) => (window.__menuAnswer = value), id);
  const menus = () => opened.page.evaluate(() => window.__bridgeCalls.filter(([name]) => name === 'menu').map(([, args]) => args));
  const clipboard = () => opened.page.evaluate(() => navigator.clipboard.readText());
  return { ...opened, answer, menus, clipboard };
}

const toast = (page, text) => page.getByRole('status').getByText(text, { exact: true }).waitFor({ timeout: 10_000 });
const waitForPath = (page, path) => page.waitForURL((url) => url.pathname + url.search === path, { timeout: 10_000 });

describe('sharing a room', () => {
  it('"Copy Link" in the header\'s share menu copies the public link and says so', async () => {
    const { page, context, answer, menus, clipboard } = await openRoom();
    await answer('copy');
    const button = page.getByRole('button', { name: 'Share Room' });
    await button.click();
    await toast(page, 'Link copied');
    const [[items, at]] = await menus();
    assert.deepEqual(items.map((item) => item.label ?? '---'), ['Copy Link', 'Share', '---', 'QR Code & Embed…', 'Party mode']);
    const link = items[1].url;
    assert.match(link, /^https:\/\/[^/]+\/share-room$/);
    assert.ok(!link.startsWith(ORIGIN), link);
    assert.equal(await clipboard(), link);
    const box = await button.boundingBox();
    assert.deepEqual(at, { x: box.x, y: box.y + box.height + 4 });
    await context.close();
  });

  it('opens the share panel from the menu, copies the embed code and closes on Escape', async () => {
    const { page, context, answer, clipboard } = await openRoom();
    await answer('page');
    await page.getByRole('button', { name: 'Share Room' }).click();
    await waitForPath(page, `/${ROOM.id}/share`);
    const dialog = page.getByRole('dialog', { name: `Share ${ROOM.name}` });
    await dialog.waitFor({ timeout: 10_000 });
    await dialog.locator('svg title', { hasText: `Join ${ROOM.name}` }).waitFor({ state: 'attached' });

    await dialog.getByRole('switch', { name: /Autoplay/ }).check();
    const code = await dialog.getByRole('textbox', { name: 'Embed code' }).inputValue();
    assert.match(code, /^<iframe src="https:\/\/[^/"]+\/embed\/share-room\?player=true&amp;autoplay=true&amp;/);
    assert.match(code, / loading="eager" /);
    await dialog.getByRole('button', { name: 'Copy Code' }).click();
    await toast(page, 'Embed code copied');
    assert.equal(await clipboard(), code);

    // Escape belongs to a text field while it has the focus.
    await dialog.getByRole('textbox', { name: 'Share link' }).press('Escape');
    assert.ok(await dialog.isVisible());
    await dialog.getByRole('switch', { name: /Show queue/ }).focus();
    await page.keyboard.press('Escape');
    await waitForPath(page, `/${ROOM.id}`);
    await dialog.waitFor({ state: 'detached' });
    await context.close();
  });

  it('handles the "share" and "copy-link" page commands', async () => {
    const { page, context, clipboard } = await openRoom();
    const command = (text) => page.evaluate((detail) => window.dispatchEvent(new CustomEvent('quib-command', { detail })), text);
    await command('copy-link');
    await toast(page, 'Link copied');
    assert.match(await clipboard(), /^https:\/\/[^/]+\/share-room$/);
    await command('share');
    await page.getByRole('dialog', { name: `Share ${ROOM.name}` }).waitFor({ timeout: 10_000 });
    await page.getByRole('button', { name: 'Close Share' }).click();
    await waitForPath(page, `/${ROOM.id}`);
    await context.close();
  });

  it('"More room actions" toggles the inspector and opens the admin block of the room settings', async () => {
    const { page, context, answer, menus } = await openRoom();
    const more = page.getByRole('button', { name: 'More room actions' });
    const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem('quib-desktop-ui') ?? '{}').inspectorOpen);
    await answer('inspector');
    await more.click();
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('quib-desktop-ui') ?? '{}').inspectorOpen === false, null, { timeout: 10_000 });
    await more.click();
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('quib-desktop-ui') ?? '{}').inspectorOpen === true, null, { timeout: 10_000 });
    const labels = (await menus()).map(([items]) => items.find((item) => item.id === 'inspector').label);
    assert.deepEqual(labels, ['Hide Inspector', 'Show Inspector']);
    assert.equal(await stored(), true);

    await answer('admin');
    await more.click();
    await page.waitForURL((url) => url.pathname === `/${ROOM.id}/settings` && url.hash === '#setting-room-admin', { timeout: 10_000 });
    await page.locator('#setting-room-admin').first().waitFor({ timeout: 10_000 });
    // The admin block sits below every switch: the settings bring it to the user.
    await page.waitForFunction(() => document.activeElement?.id === 'setting-room-admin', null, { timeout: 10_000 });
    await context.close();
  });

  it('"More room actions" offers the admin password and opens the party view', async () => {
    const { page, context, answer, menus } = await openRoom();
    await answer('party');
    await page.getByRole('button', { name: 'More room actions' }).click();
    await waitForPath(page, `/${ROOM.id}?view=party`);
    const [[items]] = await menus();
    assert.deepEqual(items.map((item) => item.id ?? '---'), ['settings', 'admin', '---', 'add', 'party', '---', 'inspector', 'browser']);
    await context.close();
  });
});
