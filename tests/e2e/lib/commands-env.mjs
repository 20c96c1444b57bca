// What the page-command tests add to a sandbox: a stand-in for the system's default web and mail
// handlers that records the addresses the program hands over, a site of another origin to embed,
// and calls of the page's commands through WebDriver.
import fs from 'node:fs';
import path from 'node:path';
import { repoRoot } from './paths.mjs';
import { waitFor, GiveUp } from './wait.mjs';
import { ORIGIN, waitForMainWindow, waitForUrl } from './quib.mjs';

const fixtures = path.join(repoRoot, 'tests', 'e2e', 'fixtures', 'commands');
const HANDLER = 'quib-test-url-recorder.desktop';
const SCHEMES = ['http', 'https', 'mailto', 'x-apple.systempreferences'];

/** Registers the recorder as the default handler of web and mail addresses in the sandbox's XDG
 *  directories (what GIO's g_app_info_launch_default_for_uri looks up); must run before the
 *  program starts. Returns { urls(), waitFor(url) } over the addresses handed over so far. */
export function installUrlRecorder(sb) {
  const record = path.join(sb.dir, 'opened-urls');
  const apps = path.join(sb.xdg.XDG_DATA_HOME, 'applications');
  fs.mkdirSync(apps, { recursive: true });
  const quote = (s) => `"${s.replace(/["`$\\]/g, (c) => `\\${c}`)}"`;
  fs.writeFileSync(path.join(apps, HANDLER), [
    '[Desktop Entry]',
    'Type=Application',
    'Name=URL recorder',
    `Exec=/bin/sh ${quote(path.join(fixtures, 'record-url.sh'))} ${quote(record)} %u`,
    `MimeType=${SCHEMES.map((s) => `x-scheme-handler/${s};`).join('')}`,
    'NoDisplay=true',
    '',
  ].join('\n'));
  const defaults = SCHEMES.map((s) => `x-scheme-handler/${s}=${HANDLER}`).join('\n');
  fs.writeFileSync(path.join(sb.xdg.XDG_CONFIG_HOME, 'mimeapps.list'),
    `[Default Applications]\n${defaults}\n\n[Added Associations]\n${defaults.replaceAll('.desktop', '.desktop;')}\n`);

  const urls = () => {
    try {
      return fs.readFileSync(record, 'utf8').split('\n').filter(Boolean);
    } catch {
      return [];
    }
  };
  return {
    urls,
    waitFor: (url, { timeoutMs = 10_000 } = {}) =>
      waitFor(() => urls().includes(url), { timeoutMs, what: `${url} to be handed to the default handler (so far: ${JSON.stringify(urls())})` }),
  };
}

/** Serves tests/e2e/fixtures/commands/probe.html and plain pages on 127.0.0.1:<port> inside the
 *  namespace; returns { proc, records(), waitForRecord(pred, what) }. */
export async function startOtherSite(sb, port = 3019) {
  const proc = sb.spawn(`site-${port}`, process.execPath, [path.join(fixtures, 'frame-server.mjs'), String(port)]);
  await proc.waitForOutput(/"listening"/, { timeoutMs: 10_000 });
  const records = () => proc.stdout.split('\n').filter(Boolean).map((l) => JSON.parse(l));
  return {
    proc,
    records,
    waitForRecord: (pred, what) => waitFor(() => {
      if (!proc.running) throw new GiveUp(`the site on port ${port} ended: ${proc.stderr}`);
      return records().find(pred);
    }, { timeoutMs: 15_000, what }),
  };
}

/** Starts the program with automation (`env` added to its environment), attaches WebDriver and
 *  waits until the main page at /library has its bridge. */
export async function startDriven(sb, args = [], { env = {} } = {}) {
  const proc = sb.startProgram(args, { automation: true, env });
  await waitForMainWindow(sb, proc);
  const wd = await sb.webdriver();
  await waitForUrl(wd, `${ORIGIN}/library`);
  await waitFor(() => wd.execute('return typeof window.quibDesktop === "object"'), { what: 'the page bridge' });
  return { proc, wd };
}

/** Calls a command through the framework's page-side invoke function, as the bridge does.
 *  Resolves { ok: JSON text of the answer } or { error: the rejection as the page sees it }. */
export function invoke(wd, command, args = {}, { timeoutMs = 10_000 } = {}) {
  return wd.executeAsync(`
    const [command, args, done] = arguments;
    window.__quibFramework.invoke(command, args).then(
      (value) => done({ ok: JSON.stringify(value) }),
      (error) => done({ error: typeof error === 'string' ? error : 'not a string: ' + String(error) }));`,
  [command, args], timeoutMs);
}

/** Runs an async function body in the page: `done(value)` ends it. */
export function inPage(wd, body, args = [], { timeoutMs = 10_000 } = {}) {
  return wd.executeAsync(`const done = arguments[arguments.length - 1];\n${body}`, args, timeoutMs);
}

/** Clicks the element that `selector` finds with WebDriver's element click, which the page sees as
 *  the user's own click (a user gesture). */
export async function click(wd, selector) {
  const base = `/session/${wd.sessionId}`;
  const found = await wd.request('POST', `${base}/element`, { using: 'css selector', value: selector });
  const id = found['element-6066-11e4-a52e-4f735466cecf'];
  await wd.request('POST', `${base}/element/${id}/click`, {});
}
