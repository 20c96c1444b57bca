// The main window's own title bar and the application menu in the real program: the menu opens from the keyboard and from the menu
// button, its entries and shortcuts reach the page as page commands, and the editing keys stay with
// the page's text fields.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { withSandbox, step } from './lib/sandbox.mjs';
import { AT_BRIDGE_ENV, key, openMenus, shownEntries, waitForMenu } from './lib/menus.mjs';
import { missingProgram } from './lib/paths.mjs';
import { waitFor } from './lib/wait.mjs';
import { click, invoke } from './lib/commands-env.mjs';
import { ORIGIN, waitForMainWindow, waitForUrl } from './lib/quib.mjs';

const skip = missingProgram();

const commands = (wd) => wd.execute('return window.__commands');

/** The entries of the open menus as assistive technologies read them: { "text": enabled }. */
const enabledByName = async (sb) => Object.fromEntries((await shownEntries(sb)).map((e) => [e.name, e.enabled]));

/** Opens the menu with F10, waits until its entries can be read, closes it again; returns them. */
async function readMenu(sb) {
  await key(sb, 'F10');
  await waitForMenu(sb);
  const entries = await waitFor(async () => {
    const e = await enabledByName(sb);
    return 'Resume Last Room' in e ? e : null;
  }, { what: 'the menu entries through AT-SPI' });
  await key(sb, 'Escape');
  await waitForMenu(sb, false);
  return entries;
}

/** A now-playing report of the main page, as its player sends it. */
const report = (wd, fields) => invoke(wd, 'now_playing', {
  state: { durationMs: 200_000, positionMs: 1_000, positionAt: Date.now(), volume: 80, ...fields },
});

// Every shortcut of the menu's own entries, as xdotool presses it, and the page command it sends.
// Resume is on only without a room, the room's entries only with one.
const SHORTCUTS = {
  withoutRoom: [
    ['ctrl+comma', 'settings'], ['ctrl+n', 'create'], ['alt+ctrl+n', 'generate'], ['ctrl+l', 'library'],
    ['ctrl+f', 'search'], ['shift+ctrl+l', 'sidebar'], ['ctrl+bracketleft', 'back'], ['ctrl+bracketright', 'forward'],
    ['shift+ctrl+p', 'resume'],
  ],
  inRoom: [
    ['alt+ctrl+1', 'inspector-queue'], ['alt+ctrl+2', 'inspector-chat'], ['alt+ctrl+3', 'inspector-people'],
    ['alt+ctrl+0', 'inspector'], ['ctrl+k', 'add'], ['shift+ctrl+c', 'copy-link'], ['ctrl+d', 'favourite'],
    ['shift+ctrl+comma', 'room-settings'],
  ],
};

describe('application menu and title bar in the real program', { skip }, () => {
  test('every shortcut of the menu, pressed in the window, sends its entry\'s command', async (t) => {
    await withSandbox(t, async (sb) => {
      const proc = sb.startProgram([], { automation: true });
      const main = await waitForMainWindow(sb, proc, { viewable: true });
      const wd = await sb.webdriver();
      await waitForUrl(wd, `${ORIGIN}/library`);
      await waitFor(() => wd.execute('return !!document.querySelector(\'button[aria-label="Quib menu"]\')'),
        { what: 'the title bar\'s menu button' });
      // The page records the commands and acts on none, so that each key meets the same page.
      await wd.execute(`window.__commands = [];
        window.addEventListener('quib-command', (e) => { window.__commands.push(e.detail); e.stopImmediatePropagation(); }, true);`);
      await sb.x11.activate(main);

      const sent = [];
      const press = async ([keys, command]) => {
        await key(sb, keys);
        sent.push(command);
        await waitFor(async () => (await commands(wd)).length === sent.length,
          { what: `"${command}" from ${keys} (so far ${JSON.stringify(await commands(wd))})` });
        assert.deepEqual(await commands(wd), sent, `${keys} sends "${command}"`);
      };
      await step(t, sb, 'without a room', async () => {
        for (const shortcut of SHORTCUTS.withoutRoom) await press(shortcut);
      });
      await step(t, sb, 'in a room', async () => {
        assert.deepEqual(await report(wd, { roomId: 'r1', roomName: 'Room', title: 'Song', isPlaying: false, canPlay: true, canSkip: false }),
          { ok: 'null' });
        for (const shortcut of SHORTCUTS.inRoom) await press(shortcut);
      });
      await step(t, sb, 'F11 makes the window fullscreen and back', async () => {
        const fullscreen = async () => (await sb.x11.state(main)).includes('_NET_WM_STATE_FULLSCREEN');
        for (const wanted of [true, false]) {
          await key(sb, 'F11');
          await waitFor(async () => (await fullscreen()) === wanted, { what: `fullscreen ${wanted}` });
        }
      });
      assert.equal(proc.running, true, `the program ended: ${JSON.stringify(proc.exit)}`);
    });
  });


  test('title bar, menu, shortcuts and the editing keys', async (t) => {
    await withSandbox(t, async (sb) => {
      // The bridge to assistive technologies lets the test read the menu's texts.
      const proc = sb.startProgram([], { automation: true, env: AT_BRIDGE_ENV });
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
        // The command opens the settings over the page; Escape closes them again.
        const dialog = 'return !!document.querySelector(\'[role="dialog"][aria-label="Settings"]\')';
        await waitFor(async () => await wd.execute(dialog), { what: 'the settings dialog' });
        await key(sb, 'Escape');
        await waitFor(async () => !(await wd.execute(dialog)), { what: 'the settings dialog to close' });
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

      await step(t, sb, 'the play entry reads "Pause (Space)" while the main page reports playing, and goes back', async () => {
        const before = await readMenu(sb);
        assert.equal(before['Play (Space)'], true);
        assert.equal(before['Resume Last Room'], true);
        assert.equal(before['Add to Queue…'], false);

        const playing = { roomId: 'r1', roomName: 'Room', title: 'Song', isPlaying: true, canPlay: true, canSkip: true };
        assert.deepEqual(await report(wd, playing), { ok: 'null' });
        const during = await readMenu(sb);
        assert.equal(during['Pause (Space)'], true, JSON.stringify(during));
        assert.equal('Play (Space)' in during, false);
        assert.equal(during['Next (Ctrl+→)'], true);
        assert.equal(during['Resume Last Room'], false);
        assert.equal(during['Add to Queue…'], true);

        assert.deepEqual(await report(wd, { ...playing, roomId: null }), { ok: 'null' });
        const after = await readMenu(sb);
        assert.equal(after['Play (Space)'], true, JSON.stringify(after));
        assert.equal(after['Next (Ctrl+→)'], false);
        assert.equal(after['Resume Last Room'], true);
        assert.equal(after['Add to Queue…'], false);
        assert.deepEqual(await commands(wd), ['settings', 'library'], 'opening and closing the menu sends nothing');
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
