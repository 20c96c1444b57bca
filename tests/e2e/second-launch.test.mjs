// A second launch hands its arguments to the running instance and ends.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { withSandbox, step } from './lib/sandbox.mjs';
import { missingProgram } from './lib/paths.mjs';
import { waitFor } from './lib/wait.mjs';
import { MAIN_TITLE, ORIGIN, waitForServer, waitForMainWindow, waitForUrl } from './lib/quib.mjs';

const skip = missingProgram();

// How long a second launch may take to hand over and end. The target is well under a second
// (bench/startup measures it); the bound here only tells "ends" from "keeps running".
const HAND_OVER_MS = 5_000;

// Puts another window in front, so that the main window coming forward can be seen.
async function otherWindowInFront(sb) {
  const proc = sb.spawn('xlogo', 'xlogo', ['-geometry', '300x300+0+0']);
  const id = await sb.x11.waitForWindow('xlogo');
  await sb.x11.activate(id);
  await waitFor(async () => (await sb.x11.activeWindow()) === id, { what: 'xlogo to be active' });
  return proc;
}

function cameForward(sb, main) {
  return waitFor(async () => (await sb.x11.activeWindow()) === main && (await sb.x11.isViewable(main)),
    { timeoutMs: 10_000, what: 'the main window to be shown and active' });
}

async function secondLaunch(sb, args) {
  const second = sb.startProgram(args, { label: 'second-launch' });
  const exit = await second.waitForExit(HAND_OVER_MS);
  assert.deepEqual({ code: exit.code, signal: exit.signal }, { code: 0, signal: null }, `second launch stderr: ${second.stderr}`);
  return second;
}

describe('second launch', { concurrency: true, skip }, () => {
  test('with a route: the running main window goes there and comes forward', async (t) => {
    await withSandbox(t, async (sb) => {
      const first = sb.startProgram([], { automation: true });
      const main = await waitForMainWindow(sb, first, { viewable: true });
      const wd = await sb.webdriver();
      await waitForUrl(wd, `${ORIGIN}/library`);

      await otherWindowInFront(sb);

      const second = await secondLaunch(sb, ['--route=/x']);

      await step(t, sb, 'the main page navigates to the route', async () => {
        await waitForUrl(wd, `${ORIGIN}/x`);
      });
      await step(t, sb, 'the main window is shown and active', async () => {
        await cameForward(sb, main);
      });
      await step(t, sb, 'one instance and one main window remain', async () => {
        assert.equal(first.running, true);
        assert.equal(second.running, false);
        assert.deepEqual(await sb.x11.windowsTitled(MAIN_TITLE), [main]);
      });
    });
  });

  test('with --background while running in the background: the main window opens at /library', async (t) => {
    await withSandbox(t, async (sb) => {
      const first = sb.startProgram(['--background'], { automation: true });
      await waitForServer(sb, first);
      assert.deepEqual(await sb.x11.windowsTitled(MAIN_TITLE), []);

      await secondLaunch(sb, ['--background']);

      await step(t, sb, 'the main window opens', async () => {
        await waitForMainWindow(sb, first, { viewable: true });
      });
      await step(t, sb, 'its page is /library', async () => {
        const wd = await sb.webdriver();
        await waitForUrl(wd, `${ORIGIN}/library`);
      });
    });
  });

  test('without a valid route while the main window is open: it comes forward, the page stays', async (t) => {
    await withSandbox(t, async (sb) => {
      const first = sb.startProgram(['--route=/room/abc'], { automation: true });
      const main = await waitForMainWindow(sb, first, { viewable: true });
      const wd = await sb.webdriver();
      await waitForUrl(wd, `${ORIGIN}/room/abc`);
      // A marker that lives only as long as the document is not reloaded.
      await wd.execute('window.__notReloaded = true');
      await otherWindowInFront(sb);
      await secondLaunch(sb, ['--route=room']);
      await cameForward(sb, main);
      assert.equal(await wd.url(), `${ORIGIN}/room/abc`);
      assert.equal(await wd.execute('return window.__notReloaded === true'), true, 'the page was reloaded');
    });
  });
});
