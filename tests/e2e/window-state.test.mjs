// A close request on the main window ends the program; the window's size, position, maximised and
// fullscreen state are recorded and come back at the next start.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { withSandbox, Sandbox } from './lib/sandbox.mjs';
import { missingProgram } from './lib/paths.mjs';
import { waitFor } from './lib/wait.mjs';
import { waitForMainWindow } from './lib/quib.mjs';

const skip = missingProgram();
const STATE_FILE = '.window-state.json';
const RECORD_KEYS = ['width', 'height', 'x', 'y', 'prev_x', 'prev_y', 'maximized', 'visible', 'decorated', 'fullscreen'];
const MAXIMIZED = ['_NET_WM_STATE_MAXIMIZED_VERT', '_NET_WM_STATE_MAXIMIZED_HORZ'];
const FULLSCREEN = ['_NET_WM_STATE_FULLSCREEN'];

const hasAll = (state, atoms) => atoms.every((a) => state.includes(a));

/** Starts the program, closes its main window the way a user does and returns the recorded state. */
async function runAndClose(sb, change) {
  const proc = sb.startProgram([]);
  const main = await waitForMainWindow(sb, proc, { viewable: true });
  const seen = await change(sb, main);
  await sb.x11.close(main);
  const exit = await proc.waitForExit(10_000);
  assert.deepEqual({ code: exit.code, signal: exit.signal }, { code: 0, signal: null }, `stderr: ${proc.stderr.slice(-2000)}`);
  const file = path.join(sb.appConfigDir(), STATE_FILE);
  assert.ok(fs.existsSync(file), `${file} is missing after the close`);
  const recorded = JSON.parse(fs.readFileSync(file, 'utf8'));
  assert.ok(recorded.main, `no "main" record: ${JSON.stringify(recorded)}`);
  assert.deepEqual(Object.keys(recorded.main), RECORD_KEYS);
  assert.equal('tray' in recorded, false);
  return { recorded: recorded.main, seen };
}

/** Starts the program again for the same user and returns its shown main window. */
async function restart(t, first, check) {
  const sb = await Sandbox.create(`${t.fullName ?? t.name}-again`);
  let ok = false;
  try {
    sb.copyAppConfigFrom(first);
    const proc = sb.startProgram([]);
    const main = await waitForMainWindow(sb, proc, { viewable: true });
    await check(sb, main);
    ok = true;
  } finally {
    await sb.close({ keepLogs: !ok });
  }
}

const cases = [
  {
    name: 'size and position',
    async change(sb, id) {
      await sb.x11.resize(id, 1000, 700);
      await sb.x11.move(id, 200, 150);
      return waitFor(async () => {
        const g = await sb.x11.geometry(id);
        const frame = await sb.x11.frameExtents(id);
        const placed = (g.x === 200 && g.y === 150) || (g.x - frame.left === 200 && g.y - frame.top === 150);
        return g.width === 1000 && g.height === 700 && placed ? g : null;
      }, { what: 'the window to take its new size and place' });
    },
    recorded(r) {
      assert.deepEqual({ width: r.width, height: r.height, maximized: r.maximized, fullscreen: r.fullscreen },
        { width: 1000, height: 700, maximized: false, fullscreen: false });
    },
    async restored(sb, id, seen) {
      const expected = { x: seen.x, y: seen.y, width: seen.width, height: seen.height };
      await waitFor(async () => {
        const g = await sb.x11.geometry(id);
        const now = { x: g.x, y: g.y, width: g.width, height: g.height };
        assert.deepEqual(now, expected);
        return true;
      }, { timeoutMs: 5_000, what: `the window at ${JSON.stringify(expected)}` });
    },
  },
  {
    name: 'maximised',
    async change(sb, id) {
      await sb.x11.setState(id, 'add', ...MAXIMIZED);
      await waitFor(async () => hasAll(await sb.x11.state(id), MAXIMIZED), { what: 'the window to be maximised' });
    },
    recorded(r) {
      assert.equal(r.maximized, true);
      assert.equal(r.fullscreen, false);
    },
    async restored(sb, id) {
      await waitFor(async () => hasAll(await sb.x11.state(id), MAXIMIZED), { timeoutMs: 5_000, what: 'the window to come back maximised' });
    },
  },
  {
    name: 'fullscreen',
    async change(sb, id) {
      await sb.x11.setState(id, 'add', ...FULLSCREEN);
      await waitFor(async () => hasAll(await sb.x11.state(id), FULLSCREEN), { what: 'the window to be fullscreen' });
    },
    recorded(r) {
      assert.equal(r.fullscreen, true);
    },
    async restored(sb, id) {
      await waitFor(async () => hasAll(await sb.x11.state(id), FULLSCREEN), { timeoutMs: 5_000, what: 'the window to come back fullscreen' });
    },
  },
];

describe('window state', { concurrency: true, skip }, () => {
  for (const c of cases) {
    test(`close request ends with 0; ${c.name} is recorded and restored`, async (t) => {
      await withSandbox(t, async (sb) => {
        const { recorded, seen } = await runAndClose(sb, c.change);
        c.recorded(recorded);
        await restart(t, sb, (sb2, id) => c.restored(sb2, id, seen));
      });
    });
  }

  test('a recorded size is applied to the main window at start', async (t) => {
    await withSandbox(t, async (sb) => {
      fs.mkdirSync(sb.appConfigDir(), { recursive: true });
      fs.writeFileSync(path.join(sb.appConfigDir(), STATE_FILE), JSON.stringify({
        main: { width: 1100, height: 720, x: 50, y: 60, prev_x: 50, prev_y: 60, maximized: false, visible: false, decorated: false, fullscreen: false },
      }));
      const proc = sb.startProgram([]);
      const main = await waitForMainWindow(sb, proc, { viewable: true });
      // The window manager places and frames a window after it is shown: its first geometry can be
      // one before the frame or the place were settled.
      await waitFor(async () => {
        const g = await sb.x11.geometry(main);
        const frame = await sb.x11.frameExtents(main);
        const atClient = g.x === 50 && g.y === 60;
        const atFrame = g.x - frame.left === 50 && g.y - frame.top === 60;
        if (g.width !== 1100 || g.height !== 720 || !(atClient || atFrame))
          throw new Error(`window ${g.width}x${g.height} at ${g.x},${g.y} (frame ${JSON.stringify(frame)})`);
        return true;
      }, { what: 'the main window 1100x720 at 50,60 as recorded' });
    });
  });
});
