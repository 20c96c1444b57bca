// The real program serving the built pages on 127.0.0.1:3018, relaying to the stand-in service, with
// Debian's chromium driven through playwright-core. The runner puts the whole run in a network
// namespace of its own, so the fixed ports never meet anything else on the machine.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const ORIGIN = 'http://localhost:3018';
const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

export function buildDir() {
  return path.resolve(process.env.QUIB_BUILD_DIR ?? path.join(repo, 'build'));
}

/** The CA the build trusts for the stand-in service (the build's extra CA file). */
function caDir() {
  const cache = readFileSync(path.join(buildDir(), 'CMakeCache.txt'), 'utf8');
  const file = /^QUIB_EXTRA_CA_FILE:[A-Z]+=(.+)$/m.exec(cache)?.[1]?.trim();
  if (!file) throw new Error('the build names no extra CA file; page tests need a development build');
  return path.dirname(file);
}

async function waitFor(probe, { timeoutMs = 15_000, what }) {
  const until = Date.now() + timeoutMs;
  let last;
  while (Date.now() < until) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
}

function start(command, args, env) {
  const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const out = { stdout: '', stderr: '', child };
  child.stdout.on('data', (chunk) => (out.stdout += chunk));
  child.stderr.on('data', (chunk) => (out.stderr += chunk));
  return out;
}

function stop(proc) {
  if (proc && proc.child.exitCode === null) proc.child.kill('SIGTERM');
}

/** Starts Xvfb, the stand-in service, the program and chromium; `close` ends them in reverse. */
export async function startStack() {
  const home = mkdtempSync(path.join(tmpdir(), 'quib-pages-'));
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_RUNTIME_DIR: home,
  };
  const procs = [];
  const close = async (browser) => {
    await browser?.close().catch(() => undefined);
    for (const proc of procs.reverse()) stop(proc);
    rmSync(home, { recursive: true, force: true });
  };
  try {
    // Xvfb picks a free display itself and reports it once it accepts clients: X sockets and lock
    // files are shared with every other run on the machine, network namespaces or not.
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'],
      { env, stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
    procs.push({ child: xvfb });
    let reported = '';
    xvfb.stdio[3].setEncoding('utf8');
    xvfb.stdio[3].on('data', (s) => (reported += s));
    const number = await waitFor(() => (/^\d+\n/.test(reported) ? reported.trim() : null), { what: 'Xvfb to report its display' });
    env.DISPLAY = `:${number}`;

    const service = start('node', [path.join(repo, 'tests/service/main.mjs'), '--port', '3443', '--host', '127.0.0.1', '--ca-dir', caDir()], env);
    procs.push(service);
    const ready = await waitFor(() => {
      const line = service.stdout.split('\n').find((l) => l.includes('"ready":true'));
      return line ? JSON.parse(line) : null;
    }, { what: 'the stand-in service' });

    const program = start(path.join(buildDir(), 'quib-desktop'), ['--background'], env);
    procs.push(program);
    await waitFor(async () => {
      if (program.child.exitCode !== null) throw new Error(`the program ended: ${program.stderr.slice(-1000)}`);
      return (await fetch(`${ORIGIN}/`)).ok;
    }, { what: 'the program to serve', timeoutMs: 20_000 });

    const browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      args: process.getuid?.() === 0 ? ['--no-sandbox'] : [],
      env,
    });
    const control = `http://127.0.0.1:${ready.controlPort}`;
    return { browser, control, close: () => close(browser) };
  } catch (error) {
    await close();
    throw error;
  }
}

export async function controlCall(control, route, body) {
  const response = await fetch(control + route, {
    method: body === undefined ? 'GET' : 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${route}: ${response.status} ${await response.text()}`);
  return response.json();
}

const fake = (name) => readFileSync(path.join(path.dirname(fileURLToPath(import.meta.url)), 'fakes', name), 'utf8');

/**
 * The provider scripts are stood in for at their fixed addresses, and their frames load an empty
 * page; nothing else outside loopback is reached.
 */
async function routeProviders(context) {
  // Later routes are tried first, so the catch-all goes in first.
  await context.route(/^https?:\/\/(?!localhost:3018\/)/, (route) => route.abort());
  const script = (body) => (route) => route.fulfill({ status: 200, contentType: 'text/javascript', body });
  await context.route('https://www.youtube.com/iframe_api', script(fake('youtube.js')));
  await context.route('https://w.soundcloud.com/player/api.js', script(fake('soundcloud.js')));
  await context.route(/^https:\/\/w\.soundcloud\.com\/player\/\?/, (route) =>
    route.fulfill({ status: 200, contentType: 'text/html', body: '<!doctype html><title>widget</title>' }));
}

/**
 * A page whose `window.quibDesktop` is a recording stand-in (the native bridge is not under test
 * here) and whose requests are all noted, so a test can say that nothing left loopback.
 * `nativeSettings` makes `settings()` answer that record and `updateSettings(patch)` merge the
 * patch into it, or reject every change when `rejectSettings` is set.
 */
export async function openPage(browser, { storage = {}, cookies = [], bridge = true, nativeSettings = null, rejectSettings = false, userAgent } = {}) {
  const context = await browser.newContext({ baseURL: ORIGIN, ...(userAgent && { userAgent }) });
  if (cookies.length) await context.addCookies(cookies.map((c) => ({ url: ORIGIN, ...c })));
  await context.addInitScript(
    ({ storage, bridge, nativeSettings, rejectSettings }) => {
      if (!sessionStorage.getItem('__seeded')) {
        sessionStorage.setItem('__seeded', '1');
        for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value);
      }
      if (!bridge) return;
      const calls = [];
      Object.defineProperty(window, '__bridgeCalls', { value: calls });
      const record = (name) => (...args) => (calls.push([name, args]), Promise.resolve(null));
      let held = nativeSettings && { ...nativeSettings };
      const settings = held ? () => (calls.push(['settings', []]), Promise.resolve({ ...held })) : record('settings');
      const updateSettings = held
        ? (patch) => {
            calls.push(['updateSettings', [patch]]);
            if (rejectSettings) return Promise.reject(new Error('Could not change the autostart entry'));
            held = { ...held, ...patch };
            return Promise.resolve({ ...held });
          }
        : record('updateSettings');
      // Update states as the native side pushes them: kept for `updateState` and announced.
      let update = null;
      Object.defineProperty(window, '__pushUpdate', {
        value: (state) => {
          update = Object.freeze(state);
          window.dispatchEvent(new CustomEvent('quib-update', { detail: update }));
        },
      });
      Object.defineProperty(window, 'quibDesktop', {
        value: Object.freeze({
          version: '0.1.28',
          releaseNotes: '### Features\n- Pages\n\n### Fixes\n- None',
          platform: 'Linux x86_64',
          updateState: () => update,
          checkUpdate: record('checkUpdate'),
          installUpdate: record('installUpdate'),
          // A test picks the entry the next menus answer by setting `window.__menuAnswer`.
          menu: (...args) => (calls.push(['menu', args]), Promise.resolve(window.__menuAnswer ?? null)),
          settings,
          updateSettings,
          openAccessibilitySettings: record('openAccessibilitySettings'),
          nowPlaying: record('nowPlaying'),
          floating: record('floating'),
          cinema: record('cinema'),
        }),
      });
    },
    { storage, bridge, nativeSettings, rejectSettings },
  );
  await routeProviders(context);
  const page = await context.newPage();
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  return { page, context, requests };
}

/**
 * One stack for the tests of a file, its service state reset before each test; `stack()` is the
 * running stack.
 */
export function sharedStack({ before, after, beforeEach }) {
  let stack;
  before(async () => {
    stack = await startStack();
  });
  after(async () => {
    await stack?.close();
  });
  beforeEach(() => controlCall(stack.control, '/reset', {}));
  return () => stack;
}

/** Polls until `probe` gives a true value; page tests wait on conditions, never on a fixed time. */
export async function poll(probe, what, timeoutMs = 10_000) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/** Opens a room page (at `suffix` after the room's path) and waits until its room stream is connected. */
export async function openRoomPage(stack, id, options = {}, suffix = '') {
  const opened = await openPage(stack.browser, options);
  await opened.page.goto(`/${id}${suffix}`);
  await opened.page.waitForSelector(`[data-page="room"][data-room-id="${id}"]`, { timeout: 15_000 });
  await controlCall(stack.control, `/wait?stream=${encodeURIComponent(`room:${id}`)}&clients=1&timeoutMs=15000`);
  return opened;
}
