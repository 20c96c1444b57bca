// The room's native menus in the real program: the header's share menu opens below its button with
// the page's entries, a choice reaches the page (the share panel opens) or, for the share entry,
// the system browser; the sidebar's "Settings" button opens its menu on a right click.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { withSandbox, step } from './lib/sandbox.mjs';
import { AT_BRIDGE_ENV, key, openMenus, shownEntries, waitForMenu } from './lib/menus.mjs';
import { missingProgram } from './lib/paths.mjs';
import { waitFor } from './lib/wait.mjs';
import { click, installUrlRecorder } from './lib/commands-env.mjs';
import { ORIGIN, waitForMainWindow, waitForUrl } from './lib/quib.mjs';
import { missingService, startService } from './lib/service.mjs';

const skip = missingProgram() || missingService();
const ROOM = { id: 'menus-e2e', name: 'Menus E2E' };

/** The open menu's entry names once `expected` is among them. */
const namesWith = (sb, expected) =>
  waitFor(async () => {
    const names = (await shownEntries(sb)).map((e) => e.name);
    return names.includes(expected) ? names : null;
  }, { what: `"${expected}" in the open menu through AT-SPI` });

/** Where the page's element is, and where the open menu is, both on the screen. */
async function placements(sb, wd, main, find) {
  const rect = await wd.execute(`const r = (${find})().getBoundingClientRect();
    return { left: r.left, top: r.top, bottom: r.bottom };`);
  const win = await sb.x11.geometry(main);
  const [menu] = await openMenus(sb);
  const g = await sb.x11.geometry(menu);
  return { menu: { x: g.x, y: g.y }, left: win.x + rect.left, top: win.y + rect.top, bottom: win.y + rect.bottom };
}

const SHARE_BUTTON = '() => document.querySelector(\'header button[aria-label="Share Room"]\')';
const PANEL_SHARE_BUTTON = '() => [...document.querySelectorAll(\'[role="dialog"] button\')].find((b) => b.textContent === "Share…")';
const SETTINGS_BUTTON = '() => [...document.querySelectorAll("aside button")].find((b) => b.textContent.trim() === "Settings")';

describe('the room\'s native menus in the real program', { skip }, () => {
  test('the share menus and the settings button\'s menu', { timeout: 120_000 }, async (t) => {
    await withSandbox(t, async (sb) => {
      const opened = installUrlRecorder(sb);
      const { control } = await startService(sb);
      await control.seedRoom(ROOM);
      const program = sb.startProgram([`--route=/${ROOM.id}`], { automation: true, env: AT_BRIDGE_ENV });
      const main = await waitForMainWindow(sb, program, { viewable: true });
      const wd = await sb.webdriver();
      await waitForUrl(wd, `${ORIGIN}/${ROOM.id}`);
      await waitFor(() => wd.execute(`return !!(${SHARE_BUTTON})() && !!document.querySelector('[data-room-id="${ROOM.id}"]')`),
        { what: 'the room page with its header' });
      await sb.x11.activate(main);

      await step(t, sb, '"Share Room" opens the share menu below the button; "QR Code & Embed…" opens the panel', async () => {
        await click(wd, 'header button[aria-label="Share Room"]');
        await waitForMenu(sb);
        assert.deepEqual(await namesWith(sb, 'QR Code & Embed…'), ['Copy Link', 'Share', 'QR Code & Embed…', 'Party mode']);
        const at = await placements(sb, wd, main, SHARE_BUTTON);
        assert.ok(Math.abs(at.menu.x - at.left) <= 2 && Math.abs(at.menu.y - (at.bottom + 4)) <= 2, JSON.stringify(at));
        await key(sb, 'Down', 'Down', 'Down', 'Return');
        await waitForMenu(sb, false);
        await waitForUrl(wd, `${ORIGIN}/${ROOM.id}/share`);
        await waitFor(() => wd.execute(`return !!(${PANEL_SHARE_BUTTON})()`), { what: 'the share panel' });
      });

      await step(t, sb, 'the panel\'s "Share…" menu hands the room\'s public link to the browser', async () => {
        await wd.execute(`(${PANEL_SHARE_BUTTON})().click()`);
        await waitForMenu(sb);
        assert.deepEqual(await namesWith(sb, 'Share'), ['Copy Link', 'Share']);
        const at = await placements(sb, wd, main, PANEL_SHARE_BUTTON);
        assert.ok(Math.abs(at.menu.x - at.left) <= 2 && Math.abs(at.menu.y - (at.bottom + 4)) <= 2, JSON.stringify(at));
        await key(sb, 'Down', 'Down', 'Return');
        await waitForMenu(sb, false);
        const link = await wd.execute('return document.querySelector(\'input[aria-label="Share link"]\').value');
        assert.match(link, /^https:\/\/[^/]+\/menus-e2e$/);
        await opened.waitFor(link);
        assert.equal(new URL(await wd.execute('return location.href')).pathname, `/${ROOM.id}/share`, 'the page stays');
        await wd.execute('document.querySelector(\'button[aria-label="Close Share"]\').click()');
        await waitForUrl(wd, `${ORIGIN}/${ROOM.id}`);
      });

      await step(t, sb, 'a right click on "Settings" opens its menu; "Quib Help" opens the help page', async () => {
        await wd.execute(`(${SETTINGS_BUTTON})().dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }))`);
        await waitForMenu(sb);
        await namesWith(sb, 'Quib Help');
        const entries = (await shownEntries(sb)).map((e) => `${e.submenu ? `${e.submenu} → ` : ''}${e.name}`);
        assert.deepEqual(entries, ['Settings…', `Settings for ${ROOM.name}…`, 'Appearance → Auto', 'Appearance → Light', 'Appearance → Dark', 'Quib Help']);
        const at = await placements(sb, wd, main, SETTINGS_BUTTON);
        // Asked for just above the button; the menu layer moves a menu up that would not fit below.
        assert.ok(Math.abs(at.menu.x - at.left) <= 2 && at.menu.y <= at.top, JSON.stringify(at));
        await key(sb, 'Up', 'Return');
        await waitForMenu(sb, false);
        await waitFor(() => opened.urls().some((url) => url.endsWith('/help')),
          { what: `the help page handed to the browser (so far: ${JSON.stringify(opened.urls())})` });
      });

      assert.equal(program.running, true, `the program ended: ${JSON.stringify(program.exit)}`);
    });
  });
});
