// Closing the program while a room is open and starting it again at "/library" lands in that room:
// the room page keeps its reminder in the web view's storage across runs of the program.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { withSandbox } from './lib/sandbox.mjs';
import { missingProgram } from './lib/paths.mjs';
import { waitFor } from './lib/wait.mjs';
import { ORIGIN, waitForMainWindow, waitForUrl } from './lib/quib.mjs';
import { startService, missingService } from './lib/service.mjs';

const skip = missingProgram() ?? missingService();
const ROOM = 'rejoin-e2e';

describe('room reminder', { skip }, () => {
  test('a start at "/library" after closing in a room rejoins it', async (t) => {
    await withSandbox(t, async (sb) => {
      const { control } = await startService(sb);
      await control.seedRoom({ id: ROOM, name: 'Rejoin E2E' });

      const first = sb.startProgram([`--route=/${ROOM}`], { automation: true });
      const main = await waitForMainWindow(sb, first, { viewable: true });
      let wd = await sb.webdriver();
      await waitForUrl(wd, `${ORIGIN}/${ROOM}`);
      await control.waitForStream(`room:${ROOM}`, 1, 15_000);
      // The start counts as finished once its marker is gone; the reminder names the room.
      await waitFor(async () => {
        const stored = await wd.execute("return [localStorage.getItem('quib-desktop-starting'), localStorage.getItem('quib:room-reminder')]");
        return stored[0] === null && stored[1] === ROOM;
      }, { timeoutMs: 15_000, what: 'the start to finish with the reminder kept' });
      await wd.deleteSession().catch(() => undefined);
      await sb.driver.stop();
      await sb.x11.close(main);
      const exit = await first.waitForExit(10_000);
      assert.equal(exit.code, 0, `stderr: ${first.stderr.slice(-2000)}`);

      const again = sb.startProgram([], { automation: true, label: 'quib-desktop-again' });
      await waitForMainWindow(sb, again, { viewable: true });
      wd = await sb.webdriver();
      await waitForUrl(wd, `${ORIGIN}/${ROOM}`, { timeoutMs: 20_000 });
      await waitFor(
        async () => (await wd.execute(`return document.querySelector('[data-page="room"][data-room-id="${ROOM}"]') !== null`)) === true,
        { timeoutMs: 15_000, what: 'the room page' },
      );
    });
  });
});
