// The command line decides where the main window opens, or that no window opens at all.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { withSandbox } from './lib/sandbox.mjs';
import { missingProgram } from './lib/paths.mjs';
import { MAIN_TITLE, ORIGIN, waitForServer, waitForMainWindow, waitForUrl, holdsFor } from './lib/quib.mjs';

const skip = missingProgram();

const routeCases = [
  { args: ['--route=/room/abc'], page: '/room/abc' },
  { args: ['--route=/a', '--route=/b'], page: '/a' },
  { args: ['--route=room', '--route=/b'], page: '/library' },
  { args: ['--route=//x'], page: '/library' },
  { args: ['--route='], page: '/library' },
  { args: ['--route=/room/a%20b?x=1'], page: '/room/a%20b?x=1' },
];

describe('--route= chooses the first page', { concurrency: 3, skip }, () => {
  for (const { args, page } of routeCases) {
    test(`${args.join(' ')} opens ${page}`, async (t) => {
      await withSandbox(t, async (sb) => {
        const proc = sb.startProgram(args, { automation: true });
        await waitForMainWindow(sb, proc);
        const wd = await sb.webdriver();
        await waitForUrl(wd, `${ORIGIN}${page}`);
      });
    });
  }
});

const backgroundCases = [['--background'], ['--background', '--route=/room/abc'], ['--route=/room/abc', '--background']];

describe('--background starts without a window', { concurrency: 3, skip }, () => {
  for (const args of backgroundCases) {
    test(args.join(' '), async (t) => {
      await withSandbox(t, async (sb) => {
        const proc = sb.startProgram(args);
        await waitForServer(sb, proc);
        const answer = await sb.request({ target: '/library' });
        assert.ok(answer.status > 0, 'the server accepts connections but does not answer');
        // The window would be built right after the server starts and shown 2 s later; watch past that.
        await holdsFor(async () => proc.running && (await sb.x11.windowsTitled(MAIN_TITLE)).length === 0, 2_500,
          'no window titled "Quib" while the program runs');
      });
    });
  }
});
