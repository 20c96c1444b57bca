// One isolated desktop per test: a network namespace with only loopback, its own X display (Xvfb)
// with openbox, its own session bus, and its own HOME and XDG directories. Everything started in
// it is a Proc whose output and exit are kept; nothing leaves the machine.
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Proc } from './proc.mjs';
import { waitFor, within, GiveUp } from './wait.mjs';
import { X11 } from './x11.mjs';
import { HttpConnection } from './http.mjs';
import { WebDriver } from './webdriver.mjs';
import { programPath, artifactsDir } from './paths.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const isRoot = process.getuid?.() === 0;

export const WEBDRIVER_PORT = 4444;
export const INSPECTOR_PORT = 9222;

// The display number must differ between sandboxes even though the X sockets are per namespace:
// the X server names its compiled keymap after it (/var/lib/xkb/server-<n>.xkm). Numbers are
// handed out with lock files of our own, freed at close or taken over once their owner is gone.
function claimDisplayNumber() {
  const first = 100 + Math.floor(Math.random() * 800);
  for (let i = 0; i < 800; i++) {
    const n = 100 + ((first - 100 + i) % 800);
    // A display of another X server that keeps its socket and lock in /tmp (xvfb-run) is not ours.
    if (fs.existsSync(`/tmp/.X${n}-lock`) || fs.existsSync(`/tmp/.X11-unix/X${n}`)) continue;
    const lock = path.join(os.tmpdir(), `quib-e2e-display-${n}.lock`);
    try {
      fs.writeFileSync(lock, String(process.pid), { flag: 'wx' });
      return { number: n, lock };
    } catch {
      let owner = 0;
      try { owner = Number(fs.readFileSync(lock, 'utf8')) || 0; } catch { continue; }
      // A lock being written has no pid yet; only a lock whose owner has gone is taken over.
      if (owner && !alive(owner)) fs.rmSync(lock, { force: true });
    }
  }
  throw new Error('no free display number');
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (err) {
    return err.code === 'EPERM';
  }
}

export class Sandbox {
  static async create(name, { wm = true, dbus = true, screen = '1920x1080x24', x11Socket = false } = {}) {
    const sb = new Sandbox(name);
    try {
      await sb.#boot({ wm, dbus, screen, x11Socket });
    } catch (err) {
      await sb.close({ keepLogs: true });
      throw err;
    }
    return sb;
  }

  constructor(name) {
    this.name = name.replace(/[^A-Za-z0-9._-]+/g, '-').slice(0, 80);
    this.procs = [];
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), `quib-e2e-${this.name.slice(0, 40)}-`));
    this.home = path.join(this.dir, 'home');
    this.xdg = {
      XDG_CONFIG_HOME: path.join(this.home, '.config'),
      XDG_DATA_HOME: path.join(this.home, '.local', 'share'),
      XDG_CACHE_HOME: path.join(this.home, '.cache'),
      XDG_STATE_HOME: path.join(this.home, '.local', 'state'),
      XDG_RUNTIME_DIR: path.join(this.dir, 'runtime'),
    };
    for (const d of Object.values(this.xdg)) fs.mkdirSync(d, { recursive: true, mode: 0o700 });
    fs.chmodSync(this.xdg.XDG_RUNTIME_DIR, 0o700);
    this.bridgeSocket = path.join(this.dir, 'bridge.sock');
    this.display = null;
    this.x11 = new X11(this);
  }

  /** The application's own configuration and data directories (XDG joined with the app id). */
  appConfigDir(appId = 'test.quib.desktop') {
    return path.join(this.xdg.XDG_CONFIG_HOME, appId);
  }

  appDataDir(appId = 'test.quib.desktop') {
    return path.join(this.xdg.XDG_DATA_HOME, appId);
  }

  /** Gives this sandbox a copy of another one's application configuration (a later start of the
   *  program by the same user, in a fresh namespace so no socket of the first run is left over). */
  copyAppConfigFrom(other, appId = 'test.quib.desktop') {
    fs.cpSync(other.appConfigDir(appId), this.appConfigDir(appId), { recursive: true });
  }

  /** The environment of every process in the sandbox: nothing from the caller but PATH. */
  get env() {
    const env = {
      PATH: process.env.PATH ?? '/usr/local/bin:/usr/bin:/bin',
      LANG: 'C.UTF-8',
      HOME: this.home,
      USER: os.userInfo().username,
      ...this.xdg,
      NO_AT_BRIDGE: '1',
      GDK_BACKEND: 'x11',
      GTK_A11Y: 'none',
    };
    if (this.display) env.DISPLAY = this.display;
    if (this.busAddress) env.DBUS_SESSION_BUS_ADDRESS = this.busAddress;
    return env;
  }

  /** The program's environment: the sandbox's, plus what WebKitGTK needs to run as root under Xvfb. */
  programEnv(extra = {}) {
    const env = { ...this.env };
    if (isRoot) {
      // Root may still ask for WebKit's web-process sandbox by name.
      if (!extra.WEBKIT_FORCE_SANDBOX) env.WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS = '1';
      env.WEBKIT_DISABLE_COMPOSITING_MODE = '1';
    }
    env.LIBGL_ALWAYS_SOFTWARE = '1';
    return { ...env, ...extra };
  }

  /** Starts a process inside the namespace. It is killed if the test process dies. */
  spawn(label, command, args = [], { env = this.env, stdio, cwd = this.home } = {}) {
    const proc = new Proc(label, 'nsenter',
      ['-t', String(this.bridge.pid), '-n', '--', 'setpriv', '--pdeathsig', 'KILL', '--', command, ...args],
      { env, cwd, stdio });
    this.procs.push(proc);
    return proc;
  }

  /** Runs a command inside the namespace to its end: { code, stdout, stderr }. */
  async run(command, args = [], { env = this.env, timeoutMs = 10_000 } = {}) {
    const proc = this.spawn(command, command, args, { env });
    const exit = await proc.waitForExit(timeoutMs).catch(async (err) => {
      await proc.stop(100);
      throw err;
    });
    this.procs.splice(this.procs.indexOf(proc), 1);
    return { code: exit.code, signal: exit.signal, stdout: proc.stdout, stderr: proc.stderr };
  }

  async #boot({ wm, dbus, screen, x11Socket }) {
    // The namespace holder: unshare execs the shell, which brings loopback up and execs the bridge,
    // so this child's pid is a process inside the namespace for nsenter to join.
    const bridge = new Proc('bridge', 'unshare',
      ['-n', '--', 'sh', '-c', 'ip link set lo up && exec "$0" "$@"', process.execPath, path.join(here, 'bridge.mjs'), this.bridgeSocket],
      { stdio: ['pipe', 'pipe', 'pipe'], env: { PATH: process.env.PATH } });
    this.bridge = bridge;
    await bridge.waitForOutput(/"ready":true/, { timeoutMs: 10_000 });

    // The display listens only on the abstract socket, which belongs to the namespace, and keeps
    // no lock file, so no X socket or lock in /tmp is shared. -displayfd reports when the server
    // accepts clients. With { x11Socket: true } it also listens on its socket file in /tmp, with
    // the usual lock: WebKit's web-process sandbox has a network namespace of its own and reaches
    // the display only through that file.
    this.displayClaim = claimDisplayNumber();
    const listen = x11Socket ? [] : ['-nolisten', 'unix', '-nolock'];
    const xvfb = this.spawn('Xvfb', 'Xvfb',
      [`:${this.displayClaim.number}`, '-displayfd', '3', '-nolisten', 'tcp', ...listen,
        '-screen', '0', screen, '-noreset', '-nocursor'],
      { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
    let displayfd = '';
    xvfb.child.stdio[3].setEncoding('utf8');
    xvfb.child.stdio[3].on('data', (s) => { displayfd += s; });
    const number = await waitFor(() => {
      if (!xvfb.running) throw new GiveUp(`Xvfb ended: ${xvfb.stderr.slice(-1000)}`);
      return /^\d+\n/.test(displayfd) ? displayfd.trim() : null;
    }, { timeoutMs: 10_000, what: 'Xvfb to report its display' });
    this.display = `:${number}`;
    this.xvfb = xvfb;

    if (dbus) {
      const busPath = path.join(this.dir, 'bus');
      const daemon = this.spawn('dbus-daemon', 'dbus-daemon',
        ['--session', '--nofork', '--nopidfile', `--address=unix:path=${busPath}`, '--print-address=1']);
      await daemon.waitForOutput(/unix:path=/, { timeoutMs: 10_000 });
      this.busAddress = `unix:path=${busPath}`;
    }

    if (wm) {
      const openbox = this.spawn('openbox', 'openbox', ['--sm-disable']);
      await waitFor(async () => {
        if (!openbox.running) throw new GiveUp(`openbox ended: ${openbox.stderr.slice(-1000)}`);
        const { stdout } = await this.run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']);
        return /window id #/.test(stdout);
      }, { timeoutMs: 10_000, what: 'openbox to manage the display' });
      this.openbox = openbox;
    }
  }

  /** Starts the program under test. With { automation: true } it is started so that
   *  WebKitWebDriver can attach to it (see webdriver()). */
  startProgram(args = [], { automation = false, env = {}, label = 'quib-desktop' } = {}) {
    const extra = { ...env };
    const argv = [...args];
    if (automation) {
      extra.WEBKIT_INSPECTOR_SERVER = `127.0.0.1:${INSPECTOR_PORT}`;
      argv.unshift('--automation');
    }
    return this.spawn(label, programPath(), argv, { env: this.programEnv(extra) });
  }

  /** Starts WebKitWebDriver in the namespace and opens a session.
   *  mode 'attach': the program was started by startProgram(..., { automation: true }); the driver
   *                 connects to it, so the test keeps the program's exit code and output.
   *  mode 'launch': the driver starts the program itself with `args`. */
  async webdriver({ mode = 'attach', args = [], timeoutMs = 30_000 } = {}) {
    const driverArgs = [`--port=${WEBDRIVER_PORT}`];
    if (mode === 'attach') {
      await waitFor(() => this.probe(INSPECTOR_PORT), { timeoutMs, what: 'the program to open its automation port' });
      driverArgs.push(`--target=127.0.0.1:${INSPECTOR_PORT}`);
    }
    const driver = this.spawn('WebKitWebDriver', 'WebKitWebDriver', driverArgs, { env: this.programEnv() });
    await waitFor(() => {
      if (!driver.running) throw new GiveUp(`WebKitWebDriver ended: ${driver.stderr.slice(-1000)}`);
      return this.probe(WEBDRIVER_PORT);
    }, { timeoutMs: 10_000, what: 'WebKitWebDriver to listen' });
    const wd = new WebDriver(() => this.connect(WEBDRIVER_PORT));
    const browserOptions = mode === 'launch'
      ? { binary: programPath(), args: ['--automation', ...args] }
      : {};
    await wd.newSession({ capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': browserOptions } } }, timeoutMs);
    this.driver = driver;
    this.wd = wd;
    return wd;
  }

  /** A stream joined to 127.0.0.1:<port> inside the namespace (usable at once; bytes written
   *  before the join are kept). */
  connect(port) {
    const sock = net.connect(this.bridgeSocket);
    sock.write(`${port}\n`);
    return sock;
  }

  /** Whether something accepts TCP connections on 127.0.0.1:<port> inside the namespace. */
  probe(port) {
    return new Promise((resolve) => {
      const sock = net.connect(this.bridgeSocket);
      let answer = '';
      sock.setEncoding('utf8');
      sock.on('data', (s) => { answer += s; });
      sock.on('error', () => resolve(false));
      sock.on('close', () => resolve(answer.startsWith('1')));
      sock.write(`?${port}\n`);
    });
  }

  /** One HTTP/1.1 connection to 127.0.0.1:<port> inside the namespace. */
  http(port = 3018) {
    return new HttpConnection(this.connect(port));
  }

  /** Sends one request on a connection of its own and returns the response. */
  async request(req, port = 3018) {
    const conn = this.http(port);
    try {
      return await conn.send(req);
    } finally {
      conn.close();
    }
  }

  /** A picture of the whole screen into the artefacts directory; returns its path. */
  async screenshot(label) {
    const dir = artifactsDir(this.name);
    fs.mkdirSync(dir, { recursive: true });
    const file = path.join(dir, `${label.replace(/[^A-Za-z0-9._-]+/g, '-')}.png`);
    const { code, stderr } = await this.run('import', ['-window', 'root', file], { timeoutMs: 15_000 });
    if (code !== 0) throw new Error(`screenshot failed: ${stderr}`);
    return file;
  }

  /** Writes every process's output into the artefacts directory. */
  async saveLogs() {
    const dir = artifactsDir(this.name);
    fs.mkdirSync(dir, { recursive: true });
    for (const [i, p] of this.procs.entries()) {
      const base = path.join(dir, `${String(i).padStart(2, '0')}-${p.label}`);
      await fsp.writeFile(`${base}.log`,
        `$ ${p.args.slice(p.args.indexOf('--', 5) + 1).join(' ')}\nexit: ${JSON.stringify(p.exit)}\n--- stdout\n${p.stdout}\n--- stderr\n${p.stderr}\n`);
    }
  }

  async close({ keepLogs = false } = {}) {
    if (keepLogs) {
      try { await this.screenshot('at-failure'); } catch { /* the display may be gone */ }
      try { await this.saveLogs(); } catch { /* best effort */ }
    }
    if (this.wd) {
      try { await within(this.wd.deleteSession(), 3_000, 'delete session'); } catch { /* the program may be gone */ }
    }
    for (const p of [...this.procs].reverse()) await p.stop(1_000).catch(() => {});
    if (this.bridge) await this.bridge.stop(1_000).catch(() => {});
    if (this.displayClaim) fs.rmSync(this.displayClaim.lock, { force: true });
    await fsp.rm(this.dir, { recursive: true, force: true, maxRetries: 3 }).catch(() => {});
  }
}

/** Runs `fn` with a fresh sandbox; on failure keeps a screenshot and every process's output under
 *  tests/e2e/artifacts/<test name>/. */
export async function withSandbox(t, options, fn) {
  if (typeof options === 'function') [options, fn] = [{}, options];
  const sb = await Sandbox.create(t.fullName ?? t.name, options);
  let failed = true;
  try {
    await fn(sb);
    failed = sb.failed === true;
  } finally {
    await sb.close({ keepLogs: failed || process.env.QUIB_E2E_KEEP === '1' });
  }
}

/** A subtest of `t` that shares the sandbox; its failure keeps the sandbox's artefacts. */
export function step(t, sb, name, options, fn) {
  if (typeof options === 'function') [options, fn] = [{}, options];
  return t.test(name, options, async (st) => {
    try {
      await fn(st);
    } catch (err) {
      sb.failed = true;
      throw err;
    }
  });
}
