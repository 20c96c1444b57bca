// The floating mini-player opened and closed from the main page: the window the user sees (title,
// kept above other windows, its corner of the work area) and the main page's notice that it went.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { withSandbox, step } from './lib/sandbox.mjs';
import { missingProgram } from './lib/paths.mjs';
import { waitFor } from './lib/wait.mjs';
import { startDriven, invoke } from './lib/commands-env.mjs';
import { MAIN_TITLE } from './lib/quib.mjs';

const skip = missingProgram();

const FLOATING_TITLE = 'Quib Player';
// The floating window's inner size and its distance from the work area's bottom-right corner.
const FLOATING = { width: 480, height: 314, margin: 24 };

async function workArea(sb) {
  const r = await sb.run('xprop', ['-root', '_NET_WORKAREA']);
  const [x, y, width, height] = r.stdout.slice(r.stdout.indexOf('=') + 1).split(',').map((s) => Number(s.trim()));
  return { x, y, width, height };
}

describe('window commands in the real program', { skip }, () => {
  test('the floating player opens from the main page and closing it reaches the main page', async (t) => {
    await withSandbox(t, async (sb) => {
      const { proc, wd } = await startDriven(sb);
      await wd.execute(`window.__commands = [];
        window.addEventListener('quib-command', (e) => window.__commands.push(e.detail));`);

      let id;
      await step(t, sb, 'open: a window titled "Quib Player", above other windows, in the work area\'s corner', async () => {
        assert.deepEqual(await invoke(wd, 'floating', { action: 'open', roomId: 'abc' }), { ok: 'null' });
        id = await sb.x11.waitForWindow(FLOATING_TITLE, { onlyVisible: true });
        await waitFor(async () => (await sb.x11.state(id)).includes('_NET_WM_STATE_ABOVE'),
          { what: '_NET_WM_STATE_ABOVE on the floating window' });
        const area = await workArea(sb);
        const expected = {
          x: area.x + area.width - FLOATING.width - FLOATING.margin,
          y: area.y + area.height - FLOATING.height - FLOATING.margin,
          width: FLOATING.width,
          height: FLOATING.height,
        };
        await waitFor(async () => {
          const g = await sb.x11.geometry(id);
          return g.x === expected.x && g.y === expected.y && g.width === expected.width && g.height === expected.height;
        }, { what: `the floating window at ${JSON.stringify(expected)} (is ${JSON.stringify(await sb.x11.geometry(id))})` });
      });

      await step(t, sb, 'close: the window goes and the main page hears "floating-closed"', async () => {
        assert.deepEqual(await invoke(wd, 'floating', { action: 'close' }), { ok: 'null' });
        await waitFor(async () => (await sb.x11.windowsTitled(FLOATING_TITLE)).length === 0,
          { what: 'the floating window to close' });
        await waitFor(() => wd.execute('return window.__commands.includes("floating-closed")'),
          { what: '"floating-closed" in the main page' });
        assert.deepEqual(await wd.execute('return window.__commands'), ['floating-closed']);
      });

      assert.equal(proc.running, true, `the program ended: ${JSON.stringify(proc.exit)}`);
    });
  });

  test('cinema mode and the window theme reach the window manager', async (t) => {
    await withSandbox(t, async (sb) => {
      const { wd } = await startDriven(sb);
      const main = await sb.x11.waitForWindow(MAIN_TITLE, { onlyVisible: true });
      const fullscreen = async () => (await sb.x11.state(main)).includes('_NET_WM_STATE_FULLSCREEN');

      await step(t, sb, 'enter-cinema makes the main window fullscreen once; exit-cinema ends it', async () => {
        const windowed = await sb.x11.geometry(main);
        assert.deepEqual(await invoke(wd, 'window_action', { action: 'enter-cinema' }), { ok: 'true' });
        await waitFor(fullscreen, { what: '_NET_WM_STATE_FULLSCREEN on the main window' });
        assert.deepEqual(await invoke(wd, 'window_action', { action: 'enter-cinema' }), { ok: 'false' });
        assert.deepEqual(await invoke(wd, 'window_action', { action: 'exit-cinema' }), { ok: 'null' });
        await waitFor(async () => !(await fullscreen()), { what: 'the main window to leave fullscreen' });
        // The state goes before the window manager gives back the window's place and size.
        await waitFor(async () => {
          const g = await sb.x11.geometry(main);
          if (['x', 'y', 'width', 'height'].some((k) => g[k] !== windowed[k])) throw new Error(`is ${JSON.stringify(g)}`);
          return true;
        }, { what: `the main window back at ${JSON.stringify(windowed)}` });
      });

      await step(t, sb, 'drag once the button is up starts no move and is no failure', async () => {
        const before = await sb.x11.geometry(main);
        assert.deepEqual(await invoke(wd, 'window_action', { action: 'drag' }), { ok: 'null' });
        await sb.run('xdotool', ['mousemove', String(before.x + 300), String(before.y + 300)]);
        const after = await sb.x11.geometry(main);
        assert.deepEqual({ x: after.x, y: after.y }, { x: before.x, y: before.y });
      });

      await step(t, sb, 'a press in a drag region moves the window with the pointer until release', async () => {
        await wd.execute(`const d = document.createElement('div');
          d.className = 'desktop-drag';
          d.style.cssText = 'position:fixed;left:0;top:0;width:300px;height:60px;z-index:2147483647';
          document.body.appendChild(d);`);
        const start = await sb.x11.geometry(main);
        // Openbox holds a window back where its edge would pass the work area's edge by less than
        // 20 px (edge resistance): the drag keeps the window well inside, or the window stops short
        // of the pointer by however late the move began.
        const drag = { x: 200, y: 40 };
        const area = await workArea(sb);
        const frame = await sb.x11.frameExtents(main);
        assert.ok(start.x + start.width + frame.right + drag.x <= area.x + area.width - 40
          && start.y + start.height + frame.bottom + drag.y <= area.y + area.height - 40,
          `room for the drag: ${JSON.stringify({ start, frame, area, drag })}`);
        const xdo = (...args) => sb.run('xdotool', args.map(String));
        await xdo('mousemove', start.x + 150, start.y + 30);
        await xdo('mousedown', 1);
        // The move starts when the command arrives: nudge the pointer until the window follows.
        let offset = 0;
        await waitFor(async () => {
          offset += 4;
          await xdo('mousemove', start.x + 150 + offset, start.y + 30 + offset);
          const g = await sb.x11.geometry(main);
          return g.x !== start.x || g.y !== start.y;
        }, { what: 'the main window to follow the pointer', timeoutMs: 5_000, intervalMs: 20 });
        // The move holds the pointer's place when the command arrived, which may be after some
        // of the nudges: the window then trails the pointer by that part of the diagonal.
        await xdo('mousemove', start.x + 150 + drag.x, start.y + 30 + drag.y);
        let moved;
        await waitFor(async () => {
          const g = await sb.x11.geometry(main);
          moved = { x: g.x - start.x, y: g.y - start.y };
          const trail = drag.x - moved.x;
          if (trail < 0 || trail > offset || trail % 4 !== 0 || drag.y - moved.y !== trail) throw new Error(`moved ${JSON.stringify(moved)}`);
          return true;
        }, { what: `the main window ${drag.x} px right and ${drag.y} px down of ${start.x},${start.y}, less the nudges before the move` });
        await xdo('mouseup', 1);
        await xdo('mousemove', start.x + 600, start.y + 500);
        const after = await sb.x11.geometry(main);
        assert.deepEqual({ x: after.x - start.x, y: after.y - start.y }, moved, 'released: the window stays');
      });

      await step(t, sb, 'window_theme sets the frame variant that the window manager reads', async () => {
        for (const [dark, variant] of [[false, 'light'], [true, 'dark']]) {
          assert.deepEqual(await invoke(wd, 'window_theme', { dark }), { ok: 'null' });
          await waitFor(async () => (await sb.x11.prop(main, '_GTK_THEME_VARIANT')) === `"${variant}"`,
            { what: `_GTK_THEME_VARIANT "${variant}" on the main window` });
        }
      });
    });
  });
});
