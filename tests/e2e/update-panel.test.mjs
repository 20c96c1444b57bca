// The update panel in the real program: a check against the stand-in update host finds a newer
// release, and the main page's update views show it from the states the native side pushes.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { withSandbox, step } from './lib/sandbox.mjs';
import { missingProgram } from './lib/paths.mjs';
import { missingService, startService } from './lib/service.mjs';
import { manifestEntry } from './lib/update-host.mjs';
import { click, startDriven, inPage } from './lib/commands-env.mjs';
import { waitFor } from './lib/wait.mjs';

const VERSION = '0.1.29';
const NOTES = '### Fixes\n- Faster start';
const PACKAGE_PATH = `/desktop/quib-${VERSION}.run`;
// Slow enough for the page to be read while it downloads; the signature never matches, so the
// install ends with the update available again once the last piece is in.
const PIECES = Array.from({ length: 30 }, () => ({ base64: Buffer.alloc(4096, 0x71).toString('base64'), delayMs: 100 }));

const skip = missingProgram() ?? missingService();

/** The update entry's lines in the sidebar, or null while it has none. */
const sidebarEntry = (wd) =>
  wd.execute(`const entry = document.querySelector('.desktop-sidebar [data-update-entry]');
    return entry && { status: entry.dataset.updateEntry, disabled: entry.disabled,
      lines: [...entry.querySelectorAll('span span')].map((line) => line.textContent) };`);

describe('the update panel in the real program', { skip }, () => {
  test('a found update and its download show in the sidebar, from the states the native side pushed', async (t) => {
    await withSandbox(t, async (sb) => {
      const { control } = await startService(sb);
      // Checking reads the manifest only; the package is fetched and verified on install.
      await control.script([
        manifestEntry({ version: VERSION, notes: NOTES, packagePath: PACKAGE_PATH, signature: 'unused' }),
        { path: PACKAGE_PATH, persist: true, chunks: PIECES, framing: 'content-length' },
      ]);
      const { wd } = await startDriven(sb);

      await step(t, sb, 'no entry before a check', async () => {
        await waitFor(() => wd.execute('return document.querySelector(".desktop-sidebar") !== null'), { what: 'the sidebar' });
        assert.equal(await sidebarEntry(wd), null);
      });

      await step(t, sb, 'after the check: "Update Available" with the version', async () => {
        const checked = await inPage(wd, 'window.quibDesktop.checkUpdate().then((v) => done({ ok: v }), (e) => done({ error: String(e) }));');
        assert.deepEqual(checked, { ok: null });
        const entry = await waitFor(() => sidebarEntry(wd), { what: 'the sidebar update entry', timeoutMs: 15_000 });
        assert.deepEqual(entry, {
          status: 'available',
          disabled: false,
          lines: ['Update Available', `Quib ${VERSION} · Click to update and restart`],
        });
      });

      await step(t, sb, 'a click on it installs: "Downloading Update…" with the percentage, disabled, then available again', async () => {
        await click(wd, '.desktop-sidebar [data-update-entry]');
        const downloading = await waitFor(async () => {
          const entry = await sidebarEntry(wd);
          // A percentage between the first and the last: one sent while the download ran.
          return entry?.status === 'downloading' && /^Quib 0\.1\.29 · [1-9][0-9]?%$/.test(entry.lines[1] ?? '') ? entry : null;
        }, { what: 'the download with a percentage', timeoutMs: 15_000 });
        assert.equal(downloading.disabled, true);
        assert.equal(downloading.lines[0], 'Downloading Update…');
        const after = await waitFor(async () => {
          const entry = await sidebarEntry(wd);
          return entry?.status === 'available' ? entry : null;
        }, { what: 'the update to be available again', timeoutMs: 20_000 });
        assert.equal(after.disabled, false);
        assert.equal(await wd.execute('return window.quibDesktop.updateState().message'),
          'The update could not be installed. Check your connection and try again.');
      });
    });
  });
});
