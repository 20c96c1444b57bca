// Remote control of this device: enabling, the pairing code and a phone pairing.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { controlCall, openPage, ORIGIN, poll, sharedStack } from './harness.mjs';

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

  it('reports what this device plays without reloading the room, and follows the phone to another room', async () => {
    const control = stack().control;
    await controlCall(control, '/state/rooms', { id: 'report-room', name: 'Report Room' });
    await controlCall(control, '/state/rooms', { id: 'phone-room', name: 'Phone Room' });
    const { page, context } = await openPage(stack().browser);
    await page.goto('/report-room/remote');
    const dialog = page.getByRole('dialog', { name: 'Remote Control' });
    await dialog.waitFor({ timeout: 15_000 });
    await dialog.getByRole('switch', { name: /Allow remote control/ }).click();
    await dialog.getByText('On. Waiting for a device to pair.').waitFor({ timeout: 10_000 });
    const log = async (since = 0) => (await controlCall(control, `/log?since=${since}`)).requests;
    const reports = (entries) => entries.filter((r) => r.method === 'PATCH' && r.target.startsWith('/api/v2/remotes/'));
    await poll(async () => reports(await log()).length > 0, 'the first report');
    const since = Math.max(...(await log()).map((r) => r.seq));

    // Coming back online reports again: the report reloads none of the room's data.
    await page.evaluate(() => window.dispatchEvent(new Event('online')));
    const after = await poll(async () => {
      const entries = await log(since);
      return reports(entries).length > 0 && entries;
    }, 'a report after coming online');
    const reloads = after.filter((r) => r.method === 'GET' && r.target.startsWith('/api/v'));
    assert.deepEqual(reloads.map((r) => r.target), []);
    assert.equal(JSON.parse(Buffer.from(reports(after)[0].body, 'base64').toString()).roomId, 'report-room');

    // The phone opens another room.
    const { remotes } = await controlCall(control, '/state');
    const remote = Object.values(remotes)[0];
    await controlCall(control, `/state/remotes/${encodeURIComponent(remote.id)}/events`, { type: 'remote_room_update', origin: 'controller', fields: { currentRoomId: 'phone-room' } });
    await page.waitForSelector('[data-page="room"][data-room-id="phone-room"]', { timeout: 15_000 });
    await page.getByText('Your remote opened phone-room').first().waitFor({ timeout: 10_000 });
    await context.close();
  });
});
