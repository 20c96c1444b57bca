// The tray icon and its panel in the real program, with a real notification area (trayer, an
// XEmbed tray host) at the bottom of the screen: the icon embedded there, its tooltip, the panel
// beside it with the track and its controls, hiding on a click elsewhere, the menu's quit, and the
// setting that removes the icon.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { withSandbox, step } from './lib/sandbox.mjs';
import { missingProgram } from './lib/paths.mjs';
import { waitFor, GiveUp } from './lib/wait.mjs';
import { startDriven, invoke } from './lib/commands-env.mjs';
import { ORIGIN } from './lib/quib.mjs';
import { openMenus } from './lib/menus.mjs';

const skip = missingProgram();
const SCREEN = { width: 1920, height: 1080 };
const PANEL = { width: 340, gap: 6, margin: 8 };

function track(overrides = {}) {
  return {
    roomId: 'room-1', roomName: 'Lounge', title: 'Song', publisher: 'Band', thumbnailUrl: '',
    durationMs: 200_000, positionMs: 61_000, positionAt: Date.now(), volume: 35,
    isPlaying: true, canPlay: true, canSkip: false, ...overrides,
  };
}

/** Starts the tray host along the bottom edge; resolves once it shows. */
async function startTrayHost(sb) {
  const host = sb.spawn('trayer', 'trayer',
    ['--edge', 'bottom', '--align', 'right', '--widthtype', 'request', '--height', '32', '--SetDockType', 'true',
      '--SetPartialStrut', 'true', '--transparent', 'false', '--tint', '0x202020', '--expand', 'true']);
  await waitFor(async () => {
    if (!host.running) throw new GiveUp(`trayer ended: ${host.stderr.slice(-1000)}`);
    const r = await sb.run('xdotool', ['search', '--classname', '^trayer$']);
    return r.stdout.trim() !== '';
  }, { what: 'the tray host to start' });
  return host;
}

/** The icon's window: the one of class "quib" (the icon's name) that the tray host shows. */
async function iconWindow(sb) {
  const r = await sb.run('xdotool', ['search', '--onlyvisible', '--classname', '^quib$']);
  for (const id of r.stdout.split('\n').filter(Boolean).map(Number)) {
    const g = await sb.x11.geometry(id);
    if (g.mapState === 'IsViewable' && g.width > 0 && g.height > 0) return { id, ...g };
  }
  return null;
}

/** The panel: the window titled "Quib" that is 340 px wide and shown. */
async function panelWindow(sb) {
  for (const id of await sb.x11.windowsTitled('Quib')) {
    const g = await sb.x11.geometry(id);
    if (g.width === PANEL.width && g.mapState === 'IsViewable') return { id, ...g };
  }
  return null;
}

/** Runs `script` in the panel's page through WebDriver, then goes back to the main page. */
async function inPanel(wd, script) {
  const main = await wd.windowHandle();
  const handles = await waitFor(async () => {
    const all = await wd.windowHandles();
    return all.length > 1 ? all : null;
  }, { what: 'the panel as a second browsing context' });
  for (const handle of handles) {
    if (handle === main) continue;
    await wd.switchToWindow(handle);
    if ((await wd.url()).startsWith(`${ORIGIN}/tray.html`)) {
      try {
        return await wd.execute(script);
      } finally {
        await wd.switchToWindow(main);
      }
    }
  }
  await wd.switchToWindow(main);
  throw new Error('no browsing context shows the panel page');
}

const xdo = (sb, ...args) => sb.run('xdotool', args.map(String));

async function shownTopLevels(sb) {
  const r = await sb.run('xwininfo', ['-root', '-children']);
  const ids = [...r.stdout.matchAll(/^\s+(0x[0-9a-f]+)/gim)].map((m) => Number(m[1]));
  const shown = [];
  for (const id of ids) if (await sb.x11.isViewable(id).catch(() => false)) shown.push(id);
  return shown;
}

/** Rests the pointer on the icon until a tooltip appears next to it; returns its geometry. The text
 *  itself is drawn, not a property: its width tells a bare "Quib" from a title. */
async function tooltipOver(sb, icon, screenshot, accept = () => true) {
  // GTK places a tooltip whose text changed from the size of the old text, so a longer one can
  // reach past the screen's edge: only its start is required on the screen. `accept` waits out a
  // window still drawn at its old size.
  const nearIcon = (g) => g.y + g.height <= icon.y && icon.y - (g.y + g.height) < 120 && g.height < 100 &&
    g.x >= 0 && g.x < SCREEN.width;
  const tooltips = async () => {
    const found = [];
    for (const id of await shownTopLevels(sb)) {
      const g = await sb.x11.geometry(id);
      if (nearIcon(g)) found.push(g);
    }
    return found;
  };
  await xdo(sb, 'mousemove', 10, 10);
  await waitFor(async () => (await tooltips()).length === 0, { what: 'no tooltip near the icon' });
  // GTK starts a tooltip from pointer motion over the icon once the pointer rests: while none shows,
  // the pointer moves a little, then rests again.
  let nudge = 0;
  const tip = await waitFor(async () => {
    const [shown] = await tooltips();
    if (shown && accept(shown)) return shown;
    nudge = (nudge + 1) % 4;
    await xdo(sb, 'mousemove', icon.x + Math.floor(icon.width / 2) + nudge - 2, icon.y + Math.floor(icon.height / 2));
    return null;
  }, { what: 'a tooltip over the icon', timeoutMs: 15_000, intervalMs: 1_000 });
  if (screenshot) await sb.screenshot(screenshot);
  await xdo(sb, 'mousemove', 10, 10);
  return tip;
}

async function clickAt(sb, x, y, button = 1) {
  await xdo(sb, 'mousemove', x, y);
  await xdo(sb, 'click', button);
}

describe('tray icon and panel in the real program', { skip }, () => {
  test('the icon shows the track and opens the panel beside it', async (t) => {
    await withSandbox(t, async (sb) => {
      await startTrayHost(sb);
      const { proc, wd } = await startDriven(sb);
      let icon;

      await step(t, sb, 'the tray host embeds the icon, whose tooltip names what plays', async () => {
        icon = await waitFor(() => iconWindow(sb), { what: 'the icon embedded in the tray host' });
        assert.ok(icon.y >= SCREEN.height - 32 && icon.y + icon.height <= SCREEN.height,
          `in the tray host along the bottom edge: ${JSON.stringify(icon)}`);
        const bare = await tooltipOver(sb, icon);
        assert.deepEqual(await invoke(wd, 'now_playing', { state: track({ title: 'Song with a longer title' }) }),
          { ok: 'null' });
        const titled = await tooltipOver(sb, icon, 'tray-tooltip', (g) => g.width > bare.width + 50);
        assert.ok(titled.width > bare.width + 50, `the tooltip grew with the title: ${bare.width} -> ${titled.width}`);
        assert.deepEqual(await invoke(wd, 'now_playing', { state: track() }), { ok: 'null' });
      });

      let panel;
      await step(t, sb, 'a left click opens the panel above the icon, inside the screen', async () => {
        await clickAt(sb, icon.x + Math.floor(icon.width / 2), icon.y + Math.floor(icon.height / 2));
        panel = await waitFor(() => panelWindow(sb), { what: 'the panel to show' });
        const centre = icon.x + icon.width / 2;
        const left = Math.round(Math.max(Math.min(centre - PANEL.width / 2, SCREEN.width - PANEL.width - PANEL.margin), PANEL.margin));
        assert.equal(panel.x, left);
        await waitFor(async () => {
          panel = await panelWindow(sb);
          return panel && panel.y + panel.height === icon.y - PANEL.gap;
        }, { what: `the panel's bottom edge ${PANEL.gap} px above the icon at ${icon.y} (is ${JSON.stringify(panel)})` });
        assert.ok((await sb.x11.state(panel.id)).includes('_NET_WM_STATE_ABOVE'));
        assert.equal(await sb.x11.isDecorated(panel.id), false);
      });

      await step(t, sb, 'the panel shows the track, live progress and the controls', async () => {
        const read = () => inPanel(wd, `const $ = (id) => document.getElementById(id);
          return { title: $('title').textContent, artist: $('artist').textContent, empty: $('empty').hidden,
            elapsed: $('elapsed').textContent, duration: $('duration').textContent,
            playback: $('playback').getAttribute('aria-label'), skipDisabled: $('skip').disabled,
            hint: $('skip-hint').title, mute: $('mute').title, volume: $('volume').value,
            height: Math.ceil(document.querySelector('main').getBoundingClientRect().height) };`);
        const first = await waitFor(async () => {
          const v = await read();
          return v.title === 'Song' ? v : null;
        }, { what: 'the track in the panel' });
        assert.deepEqual({ ...first, elapsed: undefined, height: undefined }, {
          title: 'Song', artist: 'Band', empty: true, elapsed: undefined, duration: '3:20', playback: 'Pause',
          skipDisabled: true, hint: 'Skipping is off in this room', mute: 'Mute', volume: '35', height: undefined,
        });
        await waitFor(async () => (await read()).elapsed !== first.elapsed,
          { what: `the elapsed time to move on from ${first.elapsed}` });
        await waitFor(async () => (await panelWindow(sb))?.height === first.height,
          { what: `the panel to take the page's height ${first.height}` });
        await sb.screenshot('tray-panel');
      });

      await step(t, sb, 'a right click in the panel opens no menu and the panel stays', async () => {
        // On the panel's own background, where the web view's menu would offer back and reload.
        const at = await inPanel(wd, `window.__contextMenus = 0;
          document.addEventListener('contextmenu', () => { window.__contextMenus++; });
          const r = document.querySelector('main').getBoundingClientRect();
          const at = { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + 6) };
          return { ...at, on: document.elementFromPoint(at.x, at.y).localName };`);
        assert.equal(at.on, 'main');
        await clickAt(sb, panel.x + at.x, panel.y + at.y, 3);
        // The web view shows its menu after the page has had the event: once a script has come back
        // from the page since, the menu would be on the screen and the panel, without the focus, gone.
        await waitFor(async () => (await inPanel(wd, 'return window.__contextMenus')) === 1,
          { what: 'the right click in the panel\'s page' });
        assert.deepEqual(await openMenus(sb), [], 'no menu');
        assert.ok(await panelWindow(sb), 'the panel is still shown');
      });

      await step(t, sb, 'a click elsewhere hides the panel', async () => {
        await clickAt(sb, 200, 200);
        await waitFor(async () => (await panelWindow(sb)) === null, { what: 'the panel to hide' });
      });

      await step(t, sb, 'turning the setting off removes the icon', async () => {
        const answer = await invoke(wd, 'update_settings', { patch: { trayIcon: false } });
        assert.equal(JSON.parse(answer.ok).trayIcon, false);
        await waitFor(async () => (await iconWindow(sb)) === null, { what: 'the icon to leave the tray host' });
      });
      assert.equal(proc.running, true, `the program ended: ${JSON.stringify(proc.exit)}`);
    });
  });

  test('"Quit Quib" in the icon\'s menu ends the program with status 0', async (t) => {
    await withSandbox(t, async (sb) => {
      await startTrayHost(sb);
      const { proc } = await startDriven(sb);
      const icon = await waitFor(() => iconWindow(sb), { what: 'the icon embedded in the tray host' });
      await clickAt(sb, icon.x + Math.floor(icon.width / 2), icon.y + Math.floor(icon.height / 2), 3);
      // The menu takes the keyboard: the last entry is "Quit Quib".
      await waitFor(async () => {
        if (!proc.running) return true;
        await xdo(sb, 'key', 'Up');
        await xdo(sb, 'key', 'Return');
        return !proc.running;
      }, { what: 'the program to end', timeoutMs: 15_000, intervalMs: 500 });
      const exit = await proc.waitForExit(5_000);
      assert.equal(exit.code, 0, `exit ${JSON.stringify(exit)}; stderr: ${proc.stderr.slice(-1000)}`);
    });
  });
});
