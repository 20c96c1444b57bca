// The main window's own title bar and the application menu in the real program: the menu opens from the keyboard and from the menu
// button, its entries and shortcuts reach the page as page commands, and the editing keys stay with
// the page's text fields.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { withSandbox, step } from './lib/sandbox.mjs';
import { missingProgram } from './lib/paths.mjs';
import { waitFor } from './lib/wait.mjs';
import { click, invoke } from './lib/commands-env.mjs';
import { ORIGIN, waitForMainWindow, waitForUrl } from './lib/quib.mjs';

const skip = missingProgram();

/** Ids of the shown popup menus (GTK gives their windows the popup-menu type). */
async function openMenus(sb) {
  const tree = await sb.run('xwininfo', ['-root', '-children']);
  const ids = [...tree.stdout.matchAll(/^\s+(0x[0-9a-f]+)/gim)].map((m) => Number(m[1]));
  const menus = [];
  for (const id of ids) {
    const type = await sb.x11.prop(id, '_NET_WM_WINDOW_TYPE').catch(() => null);
    if (type?.includes('_NET_WM_WINDOW_TYPE_POPUP_MENU') && (await sb.x11.isViewable(id).catch(() => false)))
      menus.push(id);
  }
  return menus;
}

const waitForMenu = (sb, open = true) =>
  waitFor(async () => ((await openMenus(sb)).length > 0) === open,
    { timeoutMs: 10_000, what: open ? 'the application menu to open' : 'the application menu to close' });

const key = (sb, ...keys) => sb.run('xdotool', ['key', '--delay', '30', ...keys]);

const commands = (wd) => wd.execute('return window.__commands');

describe('application menu and title bar in the real program', { skip }, () => {
  test('title bar, menu, shortcuts and the editing keys', async (t) => {
    await withSandbox(t, async (sb) => {
      const proc = sb.startProgram([], { automation: true });
      const main = await waitForMainWindow(sb, proc, { viewable: true });
      assert.equal(await sb.x11.isDecorated(main), false, 'the title bar is the page\'s');
      const wd = await sb.webdriver();
      await waitForUrl(wd, `${ORIGIN}/library`);
      await waitFor(() => wd.execute('return !!document.querySelector(\'button[aria-label="Quib menu"]\')'),
        { what: 'the title bar\'s menu button' });
      await wd.execute(`window.__commands = [];
        window.addEventListener('quib-command', (e) => window.__commands.push(e.detail));`);
      await sb.x11.activate(main);

      await step(t, sb, 'F10 opens the menu; "Settings…" delivers its page command', async () => {
        await key(sb, 'F10');
        await waitForMenu(sb);
        // The submenus in order: Quib is the first; Settings… is its third entry.
        await key(sb, 'Down', 'Right', 'Down', 'Down', 'Return');
        await waitForMenu(sb, false);
        await waitFor(async () => (await commands(wd)).includes('settings'), { what: '"settings" in the main page' });
        assert.deepEqual(await commands(wd), ['settings']);
      });

      await step(t, sb, 'the menu button opens the menu below it; Escape closes it with no command', async () => {
        await click(wd, 'button[aria-label="Quib menu"]');
        await waitForMenu(sb);
        const [menu] = await openMenus(sb);
        const g = await sb.x11.geometry(menu);
        const button = await wd.execute(`const r = document.querySelector('button[aria-label="Quib menu"]').getBoundingClientRect();
          return { left: r.left, bottom: r.bottom };`);
        const win = await sb.x11.geometry(main);
        assert.ok(Math.abs(g.x - (win.x + button.left)) <= 2 && Math.abs(g.y - (win.y + button.bottom + 4)) <= 2,
          `menu at ${g.x},${g.y}; button at ${button.left},${button.bottom} in the window at ${win.x},${win.y}`);
        await key(sb, 'Escape');
        await waitForMenu(sb, false);
        assert.deepEqual(await commands(wd), ['settings']);
      });

      await step(t, sb, 'Ctrl+L delivers "library" while Ctrl+C and Ctrl+V still copy and paste in a text field', async () => {
        await wd.execute(`for (const [id, value] of [['quib-test-from', 'copied text'], ['quib-test-to', '']]) {
            const field = document.createElement('input');
            field.id = id;
            field.value = value;
            document.body.prepend(field);
          }
          window.__keys = [];
          window.addEventListener('keydown', (e) => { if (e.ctrlKey && e.key.length === 1) window.__keys.push(e.key.toLowerCase()); });
          const from = document.getElementById('quib-test-from');
          from.focus();
          from.select();`);
        await key(sb, 'ctrl+c');
        await wd.execute('document.getElementById("quib-test-to").focus()');
        await key(sb, 'ctrl+v');
        await waitFor(async () => (await wd.execute('return document.getElementById("quib-test-to").value')) === 'copied text',
          { what: 'the pasted text in the second field' });
        // The page saw both keys itself: no shortcut of the window took them first.
        assert.deepEqual(await wd.execute('return window.__keys'), ['c', 'v']);
        await key(sb, 'ctrl+l');
        await waitFor(async () => (await commands(wd)).includes('library'), { what: '"library" in the main page' });
        assert.deepEqual(await commands(wd), ['settings', 'library']);
        assert.deepEqual(await wd.execute('return window.__keys'), ['c', 'v'], 'Ctrl+L is the menu\'s, not the page\'s');
      });

      await step(t, sb, 'a second install builds nothing new and the window stays undecorated', async () => {
        assert.deepEqual(await invoke(wd, 'install_title_bar'), { ok: 'null' });
        assert.equal(await sb.x11.isDecorated(main), false);
        await key(sb, 'ctrl+l');
        await waitFor(async () => (await commands(wd)).filter((c) => c === 'library').length === 2,
          { what: 'a second "library"' });
        assert.deepEqual(await commands(wd), ['settings', 'library', 'library'], 'one shortcut, one command');
      });

      assert.equal(proc.running, true, `the program ended: ${JSON.stringify(proc.exit)}`);
    });
  });
});
