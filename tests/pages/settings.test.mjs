// The settings: the native desktop settings through the recording bridge, the search, the room's
// settings route posting to the stand-in service, the settings page and agent access.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { controlCall, openPage, poll, sharedStack } from './harness.mjs';

const stack = sharedStack({ before, after, beforeEach });
const control = (route, body) => controlCall(stack().control, route, body);

const NATIVE = { defaultPlayer: false, openAtLogin: false, mediaKeysTrusted: true, trayIcon: true };

async function openSettings(options) {
  const opened = await openPage(stack().browser, options);
  await opened.page.goto('/library');
  await opened.page.getByRole('complementary', { name: 'Sidebar' }).getByRole('button', { name: 'Settings' }).click();
  const dialog = opened.page.getByRole('dialog', { name: 'Settings' });
  await dialog.waitFor({ timeout: 15_000 });
  return { ...opened, dialog };
}

const bridgeCalls = (page, name) => page.evaluate((n) => window.__bridgeCalls.filter(([call]) => call === n).map(([, args]) => args), name);

describe('native desktop settings', () => {
  for (const [label, reject] of [['applied', false], ['refused', true]]) {
    it(`"Open at login" sends that key alone; ${label}`, async () => {
      const { page, context, dialog } = await openSettings({ nativeSettings: NATIVE, rejectSettings: reject });
      const toggle = dialog.getByRole('switch', { name: 'Open at login' });
      await toggle.waitFor();
      assert.equal(await toggle.isChecked(), false);
      assert.equal(await dialog.getByRole('switch', { name: 'Show system tray icon' }).isChecked(), true);
      await toggle.click();
      if (reject) {
        await page.getByText('Could not update desktop settings').first().waitFor({ timeout: 10_000 });
        await page.waitForFunction(() => !document.querySelector('#setting-open-at-login input').checked, null, { timeout: 5_000 });
      } else {
        await page.waitForFunction(() => document.querySelector('#setting-open-at-login input').checked, null, { timeout: 5_000 });
      }
      assert.deepEqual(await bridgeCalls(page, 'updateSettings'), [[{ openAtLogin: true }]]);
      await context.close();
    });
  }

  it('reads the settings again when the window gains focus, and hides them without the bridge', async () => {
    const { page, context } = await openSettings({ nativeSettings: NATIVE });
    await page.getByRole('switch', { name: 'Open at login' }).waitFor();
    const before = (await bridgeCalls(page, 'settings')).length;
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await page.waitForFunction((n) => window.__bridgeCalls.filter(([c]) => c === 'settings').length > n, before, { timeout: 5_000 });
    await context.close();

    const bare = await openSettings({ bridge: false });
    await bare.dialog.getByText('Display name').first().waitFor();
    assert.equal(await bare.dialog.getByRole('switch', { name: 'Open at login' }).count(), 0);
    await bare.context.close();
  });
});

describe('settings search', () => {
  it('"dark" finds Theme first, and Enter opens it on its tab', async () => {
    const { page, context, dialog } = await openSettings({ nativeSettings: NATIVE });
    await page.keyboard.press('/');
    await page.keyboard.type('dark');
    const first = dialog.getByRole('option').first();
    await first.waitFor();
    assert.match(await first.textContent(), /^Theme/);
    await page.keyboard.press('Enter');
    await dialog.getByRole('radiogroup', { name: 'Theme' }).waitFor();
    await page.waitForFunction(() => document.activeElement?.id === 'setting-theme', null, { timeout: 5_000 });
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached', timeout: 5_000 });
    await context.close();
  });
});

describe('room settings', () => {
  it('the room\'s settings route unlocks the room, then posts a change as the whole settings', async () => {
    await control('/state/rooms', { id: 'settings-room', name: 'Settings Room', password: 'open sesame' });
    const { page, context } = await openPage(stack().browser);
    await page.goto('/settings-room/settings');
    const dialog = page.getByRole('dialog', { name: 'Settings' });
    await dialog.getByRole('navigation', { name: 'Breadcrumb' }).getByText('Settings Room').waitFor({ timeout: 15_000 });
    await dialog.getByRole('heading', { name: 'Unlock room settings' }).waitFor();
    assert.equal(await dialog.getByRole('switch', { name: 'Allow duplicates' }).isDisabled(), true);
    await dialog.getByLabel('Admin password').fill('open sesame');
    await dialog.getByRole('button', { name: 'Log In' }).click();
    await page.getByText('Logged in as admin!').first().waitFor({ timeout: 10_000 });
    await dialog.getByText('You’re an admin of this room').waitFor();
    const { requests: before } = await control('/log');
    await dialog.getByRole('switch', { name: 'Allow duplicates' }).click();
    await page.waitForFunction(() => document.querySelector('#setting-room-allow-duplicates input').checked, null, { timeout: 10_000 });
    const { requests } = await control('/log');
    const patches = requests.slice(before.length).filter((r) => r.method === 'PATCH' && r.target === '/api/v2/rooms/settings-room/settings');
    assert.equal(patches.length, 1, JSON.stringify(requests.slice(before.length).map((r) => `${r.method} ${r.target}`)));
    await dialog.getByRole('button', { name: 'Close Settings' }).click();
    await page.waitForURL((url) => url.pathname === '/settings-room', { timeout: 5_000 });
    await context.close();
  });
});

describe('quick room setting changes', () => {
  it('a second change while the first saves keeps both, and each switch shows its new state meanwhile', async () => {
    const id = 'quick-room';
    await control('/state/rooms', { id, name: 'Quick Room', password: 'quick' });
    const { page, context } = await openPage(stack().browser);
    await page.goto(`/${id}/settings`);
    const dialog = page.getByRole('dialog', { name: 'Settings' });
    await dialog.getByLabel('Admin password').fill('quick', { timeout: 15_000 });
    await dialog.getByRole('button', { name: 'Log In' }).click();
    await dialog.getByText('You’re an admin of this room').waitFor({ timeout: 10_000 });
    // The first change takes a while to answer; the second is made meanwhile.
    await control('/script', { path: `/api/v2/rooms/${id}/settings`, method: 'PATCH', pass: true, delayMs: 4_000 });
    const duplicates = dialog.getByRole('switch', { name: 'Allow duplicates' });
    const removal = dialog.getByRole('switch', { name: 'Remove after playing' });
    assert.equal(await duplicates.isChecked(), false);
    assert.equal(await removal.isChecked(), false);
    await duplicates.click();
    await dialog.locator('[data-room-saving]').waitFor({ timeout: 5_000 });
    assert.equal(await duplicates.isChecked(), true, 'the switch shows its new state while it saves');
    await removal.click();
    assert.equal(await removal.isChecked(), true);
    const settled = async () => {
      const { rooms } = await control('/state');
      const settings = rooms.find((room) => room.id === id)?.settings;
      return settings?.allowDuplicates === true && settings?.removeOnPlay === true;
    };
    await poll(settled, 'both changes to reach the room', 20_000);
    await dialog.locator('[data-room-saving]').waitFor({ state: 'detached', timeout: 10_000 });
    assert.equal(await duplicates.isChecked(), true);
    assert.equal(await removal.isChecked(), true);
    await context.close();
  });
});

describe('preferences at start', () => {
  it('a first start on a dark system reads "Auto", paints dark and has nothing to restore', async () => {
    const { page, context } = await openPage(stack().browser, { nativeSettings: NATIVE });
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.goto('/preferences?tab=appearance');
    const auto = page.getByRole('radiogroup', { name: 'Theme' }).getByRole('radio', { name: /^Auto/ });
    await auto.waitFor({ timeout: 15_000 });
    assert.equal(await auto.getAttribute('aria-checked'), 'true');
    assert.equal(await page.getByRole('button', { name: 'Restore defaults' }).isDisabled(), true);
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), true);
    // Still following the system: a light scheme now paints light.
    await page.emulateMedia({ colorScheme: 'light' });
    await page.waitForFunction(() => !document.documentElement.classList.contains('dark'), null, { timeout: 5_000 });
    await context.close();
  });

  it('a stored hidden sidebar is never drawn, not even in the first frame', async () => {
    const { page, context } = await openPage(stack().browser, { storage: { 'quib-desktop-ui': '{"sidebarOpen":false,"inspectorOpen":true}' } });
    await context.addInitScript(() => {
      window.__sidebarSeen = false;
      new MutationObserver(() => {
        if (document.querySelector('aside.desktop-sidebar')) window.__sidebarSeen = true;
      }).observe(document, { childList: true, subtree: true });
    });
    await page.goto('/library');
    await page.locator('[data-shell-frame="desktop"]').waitFor({ timeout: 15_000 });
    await page.locator('#desktop-search').waitFor({ timeout: 10_000 });
    assert.equal(await page.evaluate(() => window.__sidebarSeen), false);
    assert.equal(await page.locator('aside.desktop-sidebar').count(), 0);
    await context.close();
  });
});

describe('settings pages', () => {
  it('"/preferences" shows the settings as a page titled "Settings", its tab from the query', async () => {
    const { page, context } = await openPage(stack().browser, { nativeSettings: NATIVE });
    await page.goto('/preferences?tab=shortcuts');
    await page.getByRole('cell', { name: 'Ctrl+,' }).first().waitFor({ timeout: 15_000 });
    await page.waitForFunction(() => document.title === 'Settings', null, { timeout: 5_000 });
    await page.getByRole('button', { name: 'Appearance' }).click();
    await page.waitForURL((url) => url.search === '?tab=appearance', { timeout: 5_000 });
    await page.getByRole('button', { name: 'Close Settings' }).click();
    await page.waitForURL((url) => url.pathname === '/library', { timeout: 5_000 });
    await context.close();
  });

  it('"/settings/agents" opens agent access over the home page: a key is issued once, then revoked', async () => {
    const { page, context } = await openPage(stack().browser);
    await page.goto('/settings/agents');
    const dialog = page.getByRole('dialog', { name: 'Settings' });
    await dialog.getByText('No active key').waitFor({ timeout: 15_000 });
    await dialog.getByRole('button', { name: 'Generate Key' }).click();
    await dialog.locator('[data-agent-key] code').waitFor();
    assert.ok((await dialog.locator('[data-agent-key] code').textContent()).length > 0);
    await dialog.getByRole('button', { name: 'Revoke Key' }).click();
    await dialog.getByText('No active key').waitFor();
    assert.equal(await dialog.locator('[data-agent-key]').count(), 0);
    await context.close();
  });
});

describe('remote control in the settings', () => {
  it('pairs from the "Remote Control" tab; the header\'s badge then opens that tab', async () => {
    const { page, context, dialog } = await openSettings({ nativeSettings: NATIVE });
    await dialog.getByRole('button', { name: 'Remote Control' }).click();
    await dialog.getByRole('switch', { name: /Allow remote control/ }).click();
    await dialog.locator('svg title', { hasText: 'Pair a Quib remote' }).waitFor({ state: 'attached', timeout: 10_000 });
    const { remotes } = await control('/state');
    const remote = Object.values(remotes)[0];
    assert.ok(remote, JSON.stringify(remotes));
    const badge = page.getByRole('button', { name: 'Remote', exact: true });
    assert.equal(await badge.count(), 0);

    const phone = await stack().browser.newContext({ baseURL: 'http://localhost:3018' });
    const paired = await phone.request.post(`/api/v2/remotes/${encodeURIComponent(remote.id)}/sessions`, { data: { pairingCode: remote.pairingCode } });
    assert.equal(paired.status(), 200);
    await phone.close();
    await control(`/state/remotes/${encodeURIComponent(remote.id)}/events`, { type: 'remote_state_update', origin: 'controller' });
    await dialog.getByText('Remote connected').waitFor({ timeout: 10_000 });

    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached', timeout: 5_000 });
    assert.equal(await badge.getAttribute('title'), 'A paired remote is controlling Quib. Click to manage it.');
    await badge.click();
    await dialog.getByRole('navigation', { name: 'Breadcrumb' }).getByText('Remote Control').waitFor({ timeout: 5_000 });
    await context.close();
  });
});
