// The update panel in the real program: a check against the stand-in update host finds a newer
// release, and the main page's update views show it from the states the native side pushes.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { withSandbox, step } from './lib/sandbox.mjs';
import { missingProgram } from './lib/paths.mjs';
import { missingService, startService } from './lib/service.mjs';
import { manifestEntry } from './lib/update-host.mjs';
import { click, installUrlRecorder, startDriven } from './lib/commands-env.mjs';
import { ORIGIN } from './lib/quib.mjs';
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

/** The About tab's update button, or null while the tab is not shown. */
const aboutButton = (wd) =>
  wd.execute(`const button = document.querySelector('#setting-about-updates button');
    return button && { label: button.textContent, disabled: button.disabled };`);

describe('the update panel in the real program', { skip }, () => {
  test('the About tab checks and installs; it and the sidebar show the states the native side pushed', async (t) => {
    await withSandbox(t, async (sb) => {
      const { control } = await startService(sb);
      // Checking reads the manifest only; the package is fetched and verified on install.
      await control.script([
        manifestEntry({ version: VERSION, notes: NOTES, packagePath: PACKAGE_PATH, signature: 'unused' }),
        { path: PACKAGE_PATH, persist: true, chunks: PIECES, framing: 'content-length' },
      ]);
      const opener = installUrlRecorder(sb);
      const { wd } = await startDriven(sb);

      await step(t, sb, 'no entry before a check', async () => {
        await waitFor(() => wd.execute('return document.querySelector(".desktop-sidebar") !== null'), { what: 'the sidebar' });
        assert.equal(await sidebarEntry(wd), null);
      });

      await step(t, sb, 'the About tab checks: "Update & Restart", the found release\'s notes, and the sidebar entry', async () => {
        await wd.execute('window.dispatchEvent(new CustomEvent("quib-command", { detail: "about" }))');
        await waitFor(() => aboutButton(wd), { what: 'the About tab' });
        assert.deepEqual(await aboutButton(wd), { label: 'Check for Updates', disabled: false });
        await click(wd, '#setting-about-updates button');
        await waitFor(async () => (await aboutButton(wd))?.label === 'Update & Restart', { what: '"Update & Restart"', timeoutMs: 15_000 });
        assert.equal((await aboutButton(wd)).disabled, false);
        assert.deepEqual(await wd.execute(`const panel = document.querySelector('details[data-release-notes="${VERSION}"]');
          return panel && { open: panel.open, items: [...panel.querySelectorAll('li')].map((item) => item.textContent) };`),
        { open: true, items: ['Faster start'] });
        assert.deepEqual(await sidebarEntry(wd), {
          status: 'available',
          disabled: false,
          lines: ['Update Available', `Quib ${VERSION} · Click to update and restart`],
        });
      });

      await step(t, sb, 'installing: "Downloading…" and the sidebar\'s percentage while it downloads, then available again', async () => {
        await click(wd, '#setting-about-updates button');
        const downloading = await waitFor(async () => {
          const entry = await sidebarEntry(wd);
          // A percentage between the first and the last: one sent while the download ran.
          return entry?.status === 'downloading' && /^Quib 0\.1\.29 · [1-9][0-9]?%$/.test(entry.lines[1] ?? '') ? entry : null;
        }, { what: 'the download with a percentage', timeoutMs: 15_000 });
        assert.equal(downloading.disabled, true);
        assert.equal(downloading.lines[0], 'Downloading Update…');
        assert.deepEqual(await aboutButton(wd), { label: 'Downloading…', disabled: true });
        assert.match(await wd.execute('return document.querySelector(\'[role="progressbar"][aria-label="Update download"]\')?.getAttribute("aria-valuenow")'), /^\d+$/);
        await waitFor(async () => (await sidebarEntry(wd))?.status === 'available', { what: 'the update to be available again', timeoutMs: 20_000 });
        assert.deepEqual(await aboutButton(wd), { label: 'Update & Restart', disabled: false });
        assert.equal(await wd.execute('return window.quibDesktop.updateState().message'),
          'The update could not be installed. Check your connection and try again.');
      });

      await step(t, sb, 'a support link goes to the system browser, and the page stays', async () => {
        const address = await wd.execute('return document.querySelector("#setting-report-issue").href');
        assert.match(address, /^https:\/\//);
        await click(wd, '#setting-report-issue');
        await opener.waitFor(address);
        assert.equal(await wd.execute('return location.href'), `${ORIGIN}/library`);
      });
    });
  });
});
