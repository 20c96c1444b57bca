// A plain start: the local server, the one main window, its page, user agent and first show.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { withSandbox, step } from './lib/sandbox.mjs';
import { missingProgram } from './lib/paths.mjs';
import { waitFor } from './lib/wait.mjs';
import { missingService, startService } from './lib/service.mjs';
import { MAIN_TITLE, ORIGIN, USER_AGENT, waitForServer, waitForMainWindow, waitForUrl } from './lib/quib.mjs';

const skip = missingProgram();

describe('start without arguments', { concurrency: true, skip }, () => {
  test('server, window and first show', async (t) => {
    await withSandbox(t, async (sb) => {
      const proc = sb.startProgram([]);
      // Watch the window from the start, so the moment it is first shown is known.
      const shown = waitFor(async () => {
        if (!proc.running) throw new Error(`the program ended: ${JSON.stringify(proc.exit)} ${proc.stderr.slice(-2000)}`);
        const [id] = await sb.x11.windowsTitled(MAIN_TITLE);
        if (id === undefined || !(await sb.x11.isViewable(id))) return null;
        return { id, at: Date.now(), decorated: await sb.x11.isDecorated(id), hints: await sb.x11.motifHints(id) };
      }, { timeoutMs: 20_000, intervalMs: 25, what: 'the main window to be shown' });
      shown.catch(() => {});
      await waitForServer(sb, proc);

      await step(t, sb, 'the server keeps an HTTP/1.1 connection open for a second request', async () => {
        const conn = sb.http();
        try {
          const first = await conn.send({ target: '/library' });
          const second = await conn.send({ target: '/library' });
          for (const r of [first, second]) {
            assert.equal(r.closed, undefined, 'the server closed the connection instead of answering');
            assert.equal(r.version, '1.1');
            assert.notEqual(r.headers.connection?.toLowerCase(), 'close');
          }
          assert.equal(second.status, first.status);
        } finally {
          conn.close();
        }
      });

      await step(t, sb, 'the page shows the main window without native decorations, before the 2 s fallback', async () => {
        // The fallback would show the window with the system's decorations: the first sight of the
        // window tells which of the two showed it.
        const { id, at, decorated, hints } = await shown;
        const seen = `first seen ${at - proc.startedAt} ms after start`;
        assert.equal(decorated, false, `${seen}; _MOTIF_WM_HINTS: ${hints}`);
        assert.deepEqual(await sb.x11.frameExtents(id), { left: 0, right: 0, top: 0, bottom: 0 }, seen);
      });

      await step(t, sb, 'exactly one window is titled "Quib", with the main window\'s inner size', async () => {
        const ids = await sb.x11.windowsTitled(MAIN_TITLE);
        assert.equal(ids.length, 1, `windows titled "${MAIN_TITLE}": ${ids}`);
        const g = await sb.x11.geometry(ids[0]);
        assert.deepEqual({ width: g.width, height: g.height }, { width: 1360, height: 880 });
      });

      assert.equal(proc.running, true, `the program ended: ${JSON.stringify(proc.exit)}`);
    });
  });

  test('page address and user agent', async (t) => {
    await withSandbox(t, async (sb) => {
      const proc = sb.startProgram([], { automation: true });
      await waitForMainWindow(sb, proc);
      const wd = await sb.webdriver();

      await step(t, sb, 'the page is exactly the local origin followed by /library', async () => {
        await waitForUrl(wd, `${ORIGIN}/library`);
      });

      await step(t, sb, 'the page sees the fixed user agent', async () => {
        assert.equal(await wd.execute('return navigator.userAgent'), USER_AGENT);
      });
    });
  });

  test('the apps page tells the system the program runs on', { skip: missingService() }, async (t) => {
    await withSandbox(t, async (sb) => {
      // The page's route data come from the service.
      await startService(sb);
      const proc = sb.startProgram(['--route=/discovery/apps'], { automation: true });
      await waitForMainWindow(sb, proc);
      const wd = await sb.webdriver();
      const said = await waitFor(() => wd.execute('return document.querySelector("[data-system]")?.textContent ?? null'),
        { what: 'the apps page\'s line on the system' });
      assert.equal(said, 'You are on Linux.');
    });
  });
});
