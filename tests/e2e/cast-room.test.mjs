// The room page casts through its device dialog: the dialog lists the stand-in device found by
// mDNS, choosing it starts the session, the receiver application is handed the room with the
// casting token the service issued and follows its playback, and the dialog stays on the connected
// device.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { withSandbox, step } from './lib/sandbox.mjs';
import { DEVICE, NS, skipCastDevice, startDevice } from './lib/cast-device.mjs';
import { waitFor } from './lib/wait.mjs';
import { ORIGIN, waitForMainWindow, waitForUrl } from './lib/quib.mjs';
import { startService, missingService } from './lib/service.mjs';

const skip = skipCastDevice || missingService();
const ROOM = 'cast-e2e';
const TOKEN = 'casting-token-e2e';

const dialogDevices = (wd) =>
  wd.execute("return [...document.querySelectorAll('[data-cast-device]')].map((row) => row.textContent)");

describe('casting a room from its device dialog', { skip }, () => {
  test('the dialog lists the device; choosing it hands the room to the receiver', { timeout: 120_000 }, async (t) => {
    await withSandbox(t, async (sb) => {
      const device = await startDevice(sb);
      const { control } = await startService(sb);
      await control.seedRoom({ id: ROOM, name: 'Cast E2E', current: { id: 'castsong001', title: 'Cast Song' }, isPlaying: true });
      await control.script({
        method: 'POST',
        path: '/api/v1/tokens/casting',
        json: { token: TOKEN, expiresAt: new Date(Date.now() + 3_600_000).toISOString(), roomId: ROOM },
      });
      const program = sb.startProgram([`--route=/${ROOM}/cast`], { automation: true });
      await waitForMainWindow(sb, program, { viewable: true });
      const wd = await sb.webdriver();
      await waitForUrl(wd, `${ORIGIN}/${ROOM}/cast`);

      await step(t, sb, 'the dialog lists the device', async () => {
        await waitFor(async () => (await dialogDevices(wd)).some((row) => row.startsWith(DEVICE.name)),
          { timeoutMs: 20_000, what: 'the device in the dialog' });
      });

      await step(t, sb, 'choosing it casts the room with the casting token', async () => {
        await wd.execute("document.querySelector('[data-cast-device]').click()");
        const join = await device.waitForMessage((m) => m.namespace === NS.custom && m.data.includes('"joinRoom"'),
          'the join message', 30_000);
        const message = JSON.parse(join.data);
        assert.deepEqual(Object.keys(message), ['action', 'roomId', 'castToken', 'theme', 'timestamp']);
        assert.equal(message.roomId, ROOM);
        assert.equal(message.castToken, TOKEN);
        assert.ok(['light', 'dark'].includes(message.theme));
        const [request] = (await control.log()).filter((e) => e.target === '/api/v1/tokens/casting');
        assert.deepEqual(JSON.parse(Buffer.from(request.body, 'base64').toString()), { roomId: ROOM });
        await waitFor(async () => wd.execute("return document.querySelector('[data-casting]')?.textContent ?? null"),
          { what: 'the player area to say where it casts' }).then((text) => assert.equal(text, `Casting to ${DEVICE.name}`));
      });

      await step(t, sb, 'the receiver follows the room while the dialog stays on the connected device', async () => {
        const sync = (playing) => (m) => m.namespace === NS.custom && m.data.includes('"syncPlayback"') && JSON.parse(m.data).isPlaying === playing;
        await device.waitForMessage(sync(true), 'the playing state after the join', 15_000);
        await control.call('POST', `/state/rooms/${ROOM}/playback`, { isPlaying: false });
        const paused = JSON.parse((await device.waitForMessage(sync(false), 'the pause', 15_000)).data);
        assert.equal(paused.currentSong.sourceId, 'castsong001');
        const connected = await wd.execute(
          "const c = document.querySelector('[data-room-panel=\"cast\"] [data-cast-connected]'); return c ? c.textContent : null");
        assert.ok(connected?.startsWith('Connected'), `the dialog shows: ${connected}`);
        assert.ok(connected.includes(DEVICE.name), connected);
        assert.equal(new URL(await wd.url()).pathname, `/${ROOM}/cast`);
      });

      await step(t, sb, 'the page log keeps the token to itself', async () => {
        assert.ok(!program.stderr.includes(TOKEN), 'the casting token reached the program output');
      });
    });
  });
});
