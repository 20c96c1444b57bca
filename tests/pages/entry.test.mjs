// The ways into a room: creating one, finding one among the public rooms, the home page's field.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { controlCall, openPage, sharedStack } from './harness.mjs';

const stack = sharedStack({ before, after, beforeEach });

const apiLog = async () =>
  (await controlCall(stack().control, '/log')).requests.filter((r) => r.target.startsWith('/api/')).map((r) => ({ method: r.method, target: r.target, body: r.body }));

async function waitForLog(predicate, what) {
  const until = Date.now() + 10_000;
  while (Date.now() < until) {
    const log = await apiLog();
    if (predicate(log)) return log;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`timed out waiting for ${what}`);
}

describe('creating a room', () => {
  it('reserves a name typed and created at once, then creates the room with the reservation', async () => {
    const { page, context } = await openPage(stack().browser);
    await page.goto('/rooms/create');
    await page.getByLabel('Room name').waitFor({ timeout: 10_000 });
    await page.getByLabel('Room name').fill('Fresh Beats');
    await page.getByRole('button', { name: 'Create room' }).click();
    await page.waitForURL((url) => url.pathname === '/fresh-beats', { timeout: 10_000 });
    const log = await apiLog();
    const reserve = log.findIndex((r) => r.method === 'POST' && r.target === '/api/v1/rooms/reservations');
    const create = log.findIndex((r) => r.method === 'POST' && r.target === '/api/v2/rooms');
    assert.ok(reserve >= 0 && create > reserve, JSON.stringify(log.map((r) => r.target)));
    assert.equal(log.filter((r) => r.target === '/api/v1/rooms/reservations').length, 1);
    const sent = JSON.parse(Buffer.from(log[create].body, 'base64').toString('utf8'));
    assert.equal(sent.name, 'Fresh Beats');
    assert.match(sent.reservationToken, /.+/);
    await context.close();
  });

  it('says a taken name is in use and creates nothing', async () => {
    await controlCall(stack().control, '/state/rooms', { id: 'taken-room', name: 'Taken Room' });
    const { page, context } = await openPage(stack().browser);
    await page.goto('/rooms/create');
    await page.getByLabel('Room name').fill('Taken Room');
    const taken = 'That room name is already in use. Choose another name.';
    await page.locator('[data-name-state="taken"]').getByText(taken).waitFor({ timeout: 10_000 });
    await page.getByRole('button', { name: 'Create room' }).click();
    await page.getByRole('alert').getByText(taken).waitFor({ timeout: 5_000 });
    assert.equal((await apiLog()).filter((r) => r.method === 'POST' && r.target === '/api/v2/rooms').length, 0);
    await context.close();
  });

  it('refuses a public room without a password before anything is sent', async () => {
    const { page, context } = await openPage(stack().browser);
    await page.goto('/rooms/create');
    const publicSwitch = page.getByRole('switch', { name: /Public room/ });
    await publicSwitch.waitFor({ timeout: 10_000 });
    assert.equal(await publicSwitch.isDisabled(), true);
    await page.getByText('Add an admin password to make this room public').waitFor();
    await context.close();
  });
});

describe('exploring public rooms', () => {
  it('asks for the rooms of the page that holds "from", and moves a page past the end to the last one', async () => {
    for (let n = 0; n < 30; n++) {
      await controlCall(stack().control, '/state/rooms', { id: `pub-${n}`, name: `Public ${n}`, settings: { public: true } });
    }
    const { page, context } = await openPage(stack().browser);
    await page.goto('/rooms/explore?from=13');
    await page.getByText('Rooms 13–24 of 30').waitFor({ timeout: 10_000 });
    const asked = (await apiLog()).filter((r) => r.target.startsWith('/api/v3/rooms/public'));
    assert.ok(asked.some((r) => /[?&]from=12&to=23\b/.test(r.target)), JSON.stringify(asked));

    await page.goto('/rooms/explore?from=500');
    await page.waitForURL((url) => url.search === '?from=24', { timeout: 10_000 });
    await page.getByText('Rooms 25–30 of 30').waitFor({ timeout: 10_000 });
    await context.close();
  });
});

describe('the home page', () => {
  it('joins a room by its name, and offers to create one that does not exist', async () => {
    await controlCall(stack().control, '/state/rooms', { id: 'late-jazz', name: 'Late Jazz' });
    const { page, context } = await openPage(stack().browser);
    await page.goto('/');
    const field = page.getByLabel('Room name or code');
    await field.waitFor({ timeout: 10_000 });
    await page.getByRole('button', { name: 'Start a room' }).waitFor();
    await field.fill('Late Jazz');
    await page.getByRole('button', { name: 'Join room' }).click();
    await page.waitForURL((url) => url.pathname === '/late-jazz', { timeout: 10_000 });

    await page.goto('/');
    await page.getByLabel('Room name or code').fill('Nobody Here');
    await page.getByRole('button', { name: 'Join room' }).click();
    await page.waitForURL((url) => url.pathname === '/rooms/create', { timeout: 10_000 });
    assert.equal(await page.getByLabel('Room name').inputValue(), 'Nobody Here');
    await context.close();
  });
});
