// The update views on the page, with a recording bridge that pushes update states as the native
// side does ("quib-update", then `updateState()` gives the new state).
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { controlCall, openPage, sharedStack } from './harness.mjs';

const stack = sharedStack({ before, after, beforeEach });

const pushUpdate = (page, state) =>
  page.evaluate((s) => window.__pushUpdate(s), { version: '0.1.29', notes: null, progress: null, message: '', ...state });

/** The library page with the settings open on the About tab, as the page command "about" opens it. */
async function openAbout() {
  const { page, context } = await openPage(stack().browser);
  await page.goto('/library');
  await page.getByRole('complementary', { name: 'Sidebar' }).waitFor({ timeout: 15_000 });
  await page.evaluate(() => window.dispatchEvent(new CustomEvent('quib-command', { detail: 'about' })));
  return { page, context, dialog: page.getByRole('dialog', { name: 'Settings' }) };
}

describe('update views', () => {
  it('the sidebar follows the pushed states: a download at 42 % disabled, a found update installs on a click', async () => {
    const { page, context } = await openPage(stack().browser);
    await page.goto('/library');
    const sidebar = page.getByRole('complementary', { name: 'Sidebar' });
    await sidebar.getByRole('button', { name: 'Settings' }).waitFor({ timeout: 15_000 });
    assert.equal(await sidebar.locator('[data-update-entry]').count(), 0);

    await pushUpdate(page, { status: 'downloading', progress: 42, message: 'Downloading Quib 0.1.29…' });
    const entry = sidebar.locator('[data-update-entry]');
    await entry.getByText('Downloading Update…', { exact: true }).waitFor();
    await entry.getByText('Quib 0.1.29 · 42%', { exact: true }).waitFor();
    assert.equal(await entry.isDisabled(), true);

    await pushUpdate(page, { status: 'available', message: 'Quib 0.1.29 is available.' });
    await entry.getByText('Quib 0.1.29 · Click to update and restart', { exact: true }).waitFor();
    await entry.getByText('Update Available', { exact: true }).click();
    assert.deepEqual(await page.evaluate(() => window.__bridgeCalls.map(([name]) => name).filter((name) => /Update$/.test(name))), ['installUpdate']);

    await pushUpdate(page, { status: 'installing', message: 'Installing and restarting…' });
    await entry.getByText('Restarting…', { exact: true }).waitFor();
    assert.equal(await entry.isDisabled(), true);
    await pushUpdate(page, { status: 'idle', version: null, message: 'You’re up to date.' });
    await entry.waitFor({ state: 'detached' });
    await context.close();
  });

  it('the About tab in the settings: a download at 42 % shows "Downloading…" disabled with its progress, a found update installs', async () => {
    const { page, context, dialog } = await openAbout();
    const updates = dialog.getByRole('region', { name: 'Software Update' });
    const button = updates.getByRole('button', { name: 'Check for Updates' });
    await button.click();

    await pushUpdate(page, { status: 'downloading', progress: 42, message: 'Downloading Quib 0.1.29…' });
    const downloading = updates.getByRole('button', { name: 'Downloading…' });
    await downloading.waitFor();
    assert.equal(await downloading.isDisabled(), true);
    assert.equal(await updates.getByRole('progressbar', { name: 'Update download' }).getAttribute('aria-valuenow'), '42');
    await updates.getByText('Downloading Quib 0.1.29…', { exact: true }).waitFor();
    await page.getByRole('complementary', { name: 'Sidebar' }).getByText('Quib 0.1.29 · 42%', { exact: true }).waitFor();

    await pushUpdate(page, { status: 'available', notes: '### Fixes\n- <b>Faster</b> start', message: 'Quib 0.1.29 is available.' });
    await updates.getByRole('button', { name: 'Update & Restart' }).click();
    await updates.locator('details[data-release-notes="0.1.29"][open] li', { hasText: '<b>Faster</b> start' }).waitFor();
    assert.deepEqual(await page.evaluate(() => window.__bridgeCalls.map(([name]) => name).filter((name) => /Update$/.test(name))), ['checkUpdate', 'installUpdate']);
    await context.close();
  });

  it('release reactions: the picker posts the chosen emoji to the service, Escape closes the picker and not the settings', async () => {
    const { page, context, dialog } = await openAbout();
    const add = dialog.getByRole('button', { name: 'Add reaction' });
    await add.click();
    const picker = page.getByRole('dialog', { name: 'Choose a reaction' });
    await picker.getByRole('button', { name: 'grinning face', exact: true }).waitFor({ timeout: 10_000 });
    await page.keyboard.press('Escape');
    await picker.waitFor({ state: 'detached' });
    assert.equal(await dialog.isVisible(), true);

    await add.click();
    await picker.getByRole('searchbox', { name: 'Search emoji' }).fill('fire');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    const mine = dialog.locator('[data-reaction="🔥"]');
    await mine.getByText('✓').waitFor();
    assert.equal(await mine.textContent(), '🔥1✓');
    await dialog.getByRole('button', { name: 'Change reaction' }).waitFor();
    const log = (await controlCall(stack().control, '/log')).requests.map((r) => `${r.method} ${r.target}`);
    assert.ok(log.includes('PUT /api/v1/changelogs/desktop/0.1.28/reactions'), log.join('\n'));
    await context.close();
  });
});
