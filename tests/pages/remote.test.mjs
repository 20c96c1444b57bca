// Remote control of this device: enabling, the pairing code and a phone pairing.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { controlCall, openPage, ORIGIN, sharedStack } from './harness.mjs';

const stack = sharedStack({ before, after, beforeEach });

describe('remote control', () => {
  it('enables, shows the pairing code and QR code, and says when a phone paired', async () => {
    await controlCall(stack().control, '/state/rooms', { id: 'remote-room', name: 'Remote Room' });
    const { page, context } = await openPage(stack().browser);
    await page.goto('/remote-room/remote');
    const dialog = page.getByRole('dialog', { name: 'Remote Control' });
    await dialog.waitFor({ timeout: 15_000 });
    await dialog.getByText('Off. No other device can control Quib.').waitFor();
    await dialog.getByRole('switch', { name: /Allow remote control/ }).click();
    await dialog.locator('svg title', { hasText: 'Pair a Quib remote' }).waitFor({ state: 'attached', timeout: 10_000 });
    await dialog.getByText('On. Waiting for a device to pair.').waitFor();

    const { remotes } = await controlCall(stack().control, '/state');
    const remote = Object.values(remotes)[0] ?? remotes[0];
    assert.ok(remote, JSON.stringify(remotes));
    await dialog.getByText(remote.pairingCode, { exact: true }).waitFor();
    await dialog.getByText(remote.id, { exact: true }).waitFor();
    const log = (await controlCall(stack().control, '/log')).requests.map((r) => `${r.method} ${r.target}`);
    assert.ok(log.includes('POST /api/v2/remotes'), log.join('\n'));

    // A phone (another user) pairs with the code, then the service tells this device.
    const phone = await stack().browser.newContext({ baseURL: ORIGIN });
    const paired = await phone.request.post(`/api/v2/remotes/${encodeURIComponent(remote.id)}/sessions`, { data: { pairingCode: remote.pairingCode } });
    assert.equal(paired.status(), 200);
    await phone.close();
    await controlCall(stack().control, `/state/remotes/${encodeURIComponent(remote.id)}/events`, { type: 'remote_state_update', origin: 'controller' });
    await page.getByText('Remote paired successfully').first().waitFor({ timeout: 10_000 });
    await dialog.getByText('Remote connected').waitFor();
    await context.close();
  });
});
