// The settings in the real program: switching "Open at login" in the settings goes through the
// page bridge to the native side, which writes the XDG autostart entry and the settings file.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { withSandbox, step } from './lib/sandbox.mjs';
import { missingProgram } from './lib/paths.mjs';
import { waitFor } from './lib/wait.mjs';
import { startDriven, click } from './lib/commands-env.mjs';

const skip = missingProgram();
const SWITCH = '#setting-open-at-login input';
const SIDEBAR_SETTINGS = "//aside[@aria-label='Sidebar']//button[normalize-space()='Settings']";

/** A WebDriver element click (the page sees the user's own click) on what an XPath finds. */
async function clickXPath(wd, xpath) {
  const base = `/session/${wd.sessionId}`;
  const found = await waitFor(() => wd.request('POST', `${base}/element`, { using: 'xpath', value: xpath }), { what: xpath });
  await wd.request('POST', `${base}/element/${found['element-6066-11e4-a52e-4f735466cecf']}/click`, {});
}

describe('settings in the main window', { skip }, () => {
  test('"Open at login" creates the autostart entry and switching it off removes it', async (t) => {
    await withSandbox(t, async (sb) => {
      const { wd } = await startDriven(sb);
      const entry = path.join(sb.xdg.XDG_CONFIG_HOME, 'autostart', 'test.quib.desktop.desktop');
      const stored = () => JSON.parse(fs.readFileSync(path.join(sb.appDataDir(), 'desktop.json'), 'utf8'));
      const checked = () => wd.execute(`return document.querySelector(${JSON.stringify(SWITCH)})?.checked ?? null`);

      await step(t, sb, 'the sidebar\'s Settings button opens the settings with the native values', async () => {
        await clickXPath(wd, SIDEBAR_SETTINGS);
        await waitFor(async () => (await checked()) === false, { timeoutMs: 15_000, what: 'the "Open at login" switch, off' });
        assert.equal(fs.existsSync(entry), false);
      });

      await step(t, sb, 'switching it on writes the entry that starts the program in the background', async () => {
        await click(wd, SWITCH);
        await waitFor(() => fs.existsSync(entry), { timeoutMs: 10_000, what: 'the autostart entry' });
        const text = fs.readFileSync(entry, 'utf8');
        assert.match(text, /^\[Desktop Entry\]$/m);
        assert.match(text, /^Exec=.*quib-desktop.* --background$/m);
        await waitFor(async () => (await checked()) === true, { timeoutMs: 5_000, what: 'the switch to show the answer' });
        assert.equal(stored().openAtLogin, true);
      });

      await step(t, sb, 'switching it off removes the entry again', async () => {
        await click(wd, SWITCH);
        await waitFor(() => !fs.existsSync(entry), { timeoutMs: 10_000, what: 'the autostart entry to go' });
        await waitFor(async () => (await checked()) === false, { timeoutMs: 5_000, what: 'the switch to show the answer' });
        assert.equal(stored().openAtLogin, false);
      });
    });
  });
});
