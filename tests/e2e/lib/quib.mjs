// What the tests know about the program: its fixed texts and the steps most tests share.
import os from 'node:os';
import { waitFor, GiveUp } from './wait.mjs';

export const PORT = 3018;
export const ORIGIN = 'http://localhost:3018';
export const MAIN_TITLE = 'Quib';
export const APP_ID = 'test.quib.desktop';
export const USER_AGENT =
  `Mozilla/5.0 (X11; Linux ${os.machine()}) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0.0.0 Safari/537.36 QuibDesktop/0.1.28`;
export const UNREACHABLE_BODY = '{"error":"Upstream API unreachable"}';

/** Waits until the program's server accepts connections; fails at once if the program ends. */
export async function waitForServer(sb, proc, { timeoutMs = 20_000 } = {}) {
  await waitFor(async () => {
    if (!proc.running) throw new GiveUp(`the program ended (${JSON.stringify(proc.exit)}) before serving; stderr: ${proc.stderr.slice(-2000)}`);
    return sb.probe(PORT);
  }, { timeoutMs, what: `the program to serve port ${PORT}` });
}

/** Waits for the main window; fails at once if the program ends. */
export async function waitForMainWindow(sb, proc, { timeoutMs = 20_000, viewable = false } = {}) {
  return waitFor(async () => {
    if (!proc.running) throw new GiveUp(`the program ended (${JSON.stringify(proc.exit)}); stderr: ${proc.stderr.slice(-2000)}`);
    const ids = await sb.x11.windowsTitled(MAIN_TITLE);
    if (ids.length > 1) throw new Error(`${ids.length} windows titled "${MAIN_TITLE}"`);
    if (ids.length === 0) return null;
    if (viewable && !(await sb.x11.isViewable(ids[0]))) return null;
    return ids[0];
  }, { timeoutMs, what: `the main window${viewable ? ' to be shown' : ''}` });
}

/** Waits until the driven page's address is `url`; returns it. */
export function waitForUrl(wd, url, { timeoutMs = 15_000 } = {}) {
  return waitFor(async () => ((await wd.url()) === url ? url : null), { timeoutMs, what: `the page to be ${url}` });
}

/** Asserts that `probe` stays truthy for `ms` (for "nothing happens" checks); polls meanwhile. */
export async function holdsFor(probe, ms, what) {
  const until = Date.now() + ms;
  while (Date.now() < until) {
    const ok = await probe();
    if (!ok) throw new Error(`expected ${what} for ${ms} ms; it stopped holding after ${ms - (until - Date.now())} ms`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
