// The relay as the program's own main window uses it: a page fetch of a room seeded in the stand-in
// service returns the room, and the service's session cookie (Secure, HttpOnly) sticks for the
// local origin, so the next fetch carries it.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { withSandbox, step } from './lib/sandbox.mjs';
import { missingProgram } from './lib/paths.mjs';
import { ORIGIN, waitForMainWindow, waitForUrl } from './lib/quib.mjs';
import { startService, missingService, headerValues as values } from './lib/service.mjs';

const skip = missingProgram() ?? missingService();

const cookieValue = (header, name) => {
  for (const part of (header ?? '').split(';')) {
    const [k, ...v] = part.trim().split('=');
    if (k === name) return v.join('=');
  }
  return undefined;
};

// Runs in the page: fetches `target` with a marker header and gives back status and body.
const FETCH = `
  const [target, marker, done] = arguments;
  fetch(target, { headers: { 'X-E2E-Fetch': marker } })
    .then(async (r) => done({ status: r.status, type: r.headers.get('content-type'), body: await r.text() }))
    .catch((e) => done({ error: String(e) }));`;

describe('relay from the main window', { skip }, () => {
  test('a page fetch of a seeded room, and the session cookie sticks', async (t) => {
    await withSandbox(t, async (sb) => {
      const { control } = await startService(sb);
      const { room } = await control.seedRoom({ name: 'Relay Test Room' });
      assert.ok(room?.id, `seeded room: ${JSON.stringify(room)}`);

      const proc = sb.startProgram([], { automation: true });
      await waitForMainWindow(sb, proc);
      const wd = await sb.webdriver();
      await waitForUrl(wd, `${ORIGIN}/library`);
      // The fetches run from a document of the same origin that sends no requests of its own: each
      // request of the app's pages without a session makes the service hand out a new one, which
      // would replace the cookie under observation at any moment.
      await wd.navigate(`${ORIGIN}/logo.png`);
      await waitForUrl(wd, `${ORIGIN}/logo.png`);
      const session = `/session/${wd.sessionId}`;
      // A clean start for the cookie: whatever the app's pages were given goes.
      await wd.request('DELETE', `${session}/cookie`);

      const target = `/api/v2/rooms/${room.id}`;
      const fetchFromPage = (marker) => wd.executeAsync(FETCH, [target, marker], 15_000);
      const logged = async (marker) => {
        const entries = (await control.requestsFor(target)).filter((e) => values(e.headers, 'x-e2e-fetch')[0] === marker);
        assert.equal(entries.length, 1, `requests with marker ${marker}: ${entries.length}`);
        return entries[0];
      };

      let sid;
      await step(t, sb, 'the page\'s fetch returns the seeded room', async () => {
        const r = await fetchFromPage('first');
        assert.equal(r.error, undefined, r.error);
        assert.equal(r.status, 200, `status ${r.status}: ${r.body?.slice(0, 300)}`);
        assert.equal(r.type, 'application/json; charset=utf-8');
        const body = JSON.parse(r.body);
        const record = body.room ?? body;
        assert.equal(record.id, room.id);
        assert.equal(record.name, 'Relay Test Room');
        const first = await logged('first');
        assert.equal(cookieValue(values(first.headers, 'cookie').join('; '), 'quib_sid'), undefined,
          'the first fetch already carried a session');
      });

      await step(t, sb, 'the session cookie is kept for the local origin, HttpOnly and without Secure', async () => {
        const cookies = await wd.request('GET', `${session}/cookie`);
        const kept = cookies.find((c) => c.name === 'quib_sid');
        assert.ok(kept, `cookies of the page: ${JSON.stringify(cookies)}`);
        assert.equal(kept.httpOnly, true);
        assert.equal(kept.secure, false);
        assert.equal(kept.path, '/');
        assert.equal(await wd.execute('return document.cookie.includes("quib_sid")'), false, 'HttpOnly is lost');
        sid = kept.value;
      });

      await step(t, sb, 'the next fetch carries the cookie to the service', async () => {
        const r = await fetchFromPage('second');
        assert.equal(r.status, 200);
        const second = await logged('second');
        assert.equal(cookieValue(values(second.headers, 'cookie').join('; '), 'quib_sid'), sid);
        assert.deepEqual(values(second.headers, 'origin'), ['https://127.0.0.1:3443']);
        // A known session: the service sets no new cookie, so the user stays the same.
        const again = await wd.request('GET', `${session}/cookie`);
        assert.equal(again.find((c) => c.name === 'quib_sid')?.value, sid);
      });
    });
  });
});
