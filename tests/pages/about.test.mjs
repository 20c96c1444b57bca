// The update views on the page, with a recording bridge that pushes update states as the native
// side does ("quib-update", then `updateState()` gives the new state).
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { openPage, sharedStack } from './harness.mjs';

const stack = sharedStack({ before, after, beforeEach });

const pushUpdate = (page, state) =>
  page.evaluate((s) => window.__pushUpdate(s), { version: '0.1.29', notes: null, progress: null, message: '', ...state });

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
});
