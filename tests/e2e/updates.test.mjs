// Self-update in the real program: the main page checks, the program downloads the package that the
// update host's manifest names with progress, verifies its minisign signature and runs the installer
// (and ends with 0), or refuses a tampered package and keeps running. Packages are signed with the
// minisign tool and a key pair made for the run; the build trusts that run's public key through its
// extra key file (a build with QUIB_DEV_TRUST, as `make test` makes).
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { withSandbox, step } from './lib/sandbox.mjs';
import { buildDir, missingProgram, programPath } from './lib/paths.mjs';
import { missingService, startService } from './lib/service.mjs';
import { manifestEntry } from './lib/update-host.mjs';
import { inPage } from './lib/commands-env.mjs';
import { ORIGIN, waitForMainWindow, waitForUrl } from './lib/quib.mjs';
import { waitFor } from './lib/wait.mjs';

const PACKAGE_PATH = '/desktop/quib-0.1.29.run';
const VERSION = '0.1.29';
const NOTES = 'Faster start';

/** The extra key file that the build trusts, or undefined when it has none. */
function trustedKeyFile() {
  try {
    const cache = fs.readFileSync(path.join(buildDir(), 'CMakeCache.txt'), 'utf8');
    const value = /^QUIB_UPDATER_EXTRA_KEY_FILE:[A-Z]+=(.*)$/m.exec(cache)?.[1];
    return value || undefined;
  } catch {
    return undefined;
  }
}

function missingMinisign() {
  try {
    execFileSync('minisign', ['-v'], { stdio: 'ignore' });
    return undefined;
  } catch {
    return 'no minisign tool';
  }
}

const skip = missingProgram() ?? missingService() ?? missingMinisign()
  ?? (trustedKeyFile() ? undefined : 'the build trusts no extra updater key');

/** A key pair for this run; its public key goes where the build looks for its extra key. */
function makeKeyPair() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quib-e2e-minisign-'));
  const pub = path.join(dir, 'minisign.pub');
  const sec = path.join(dir, 'minisign.key');
  execFileSync('minisign', ['-G', '-W', '-p', pub, '-s', sec], { stdio: ['ignore', 'ignore', 'pipe'] });
  const target = trustedKeyFile();
  fs.mkdirSync(path.dirname(target), { recursive: true });
  fs.copyFileSync(pub, `${target}.${process.pid}`);
  fs.renameSync(`${target}.${process.pid}`, target);
  return {
    sign(bytes, trustedComment) {
      const file = path.join(dir, `package-${Math.random().toString(36).slice(2)}`);
      fs.writeFileSync(file, bytes);
      execFileSync('minisign', ['-S', '-s', sec, '-m', file, '-t', trustedComment], { stdio: ['ignore', 'ignore', 'pipe'] });
      return fs.readFileSync(`${file}.minisig`, 'utf8');
    },
    remove() { fs.rmSync(dir, { recursive: true, force: true }); },
  };
}

/** An installer that writes down how it was started and its pid, then becomes `then` (a command
 *  line), then a long tail the shell never reads, so that the download takes many chunks. */
function installerPackage(then = 'exit 0') {
  const script = '#!/bin/sh\nprintf \'%s\\n\' "$0" "$@" > "$HOME/installer-ran.tmp" && echo $$ > "$HOME/installer-pid"'
    + ` && mv "$HOME/installer-ran.tmp" "$HOME/installer-ran"\n${then}\n`;
  return Buffer.concat([Buffer.from(script), Buffer.from(`#${'q'.repeat(999)}\n`.repeat(1000))]);
}

/** Serves the manifest and the package; the package in pieces with pauses, with its Content-Length. */
async function serveUpdate(control, served, signature) {
  const pieces = [];
  const size = Math.ceil(served.length / 40);
  for (let at = 0; at < served.length; at += size) {
    pieces.push({ base64: served.subarray(at, at + size).toString('base64'), delayMs: 15 });
  }
  // The same package for an AppImage, so that a program that believed it ran from one would take it.
  const manifest = manifestEntry({ version: VERSION, notes: NOTES, packagePath: PACKAGE_PATH, signature });
  manifest.json.platforms['linux-x86_64-appimage'] = manifest.json.platforms['linux-x86_64'];
  await control.script([
    manifest,
    { path: PACKAGE_PATH, persist: true, chunks: pieces, framing: 'content-length' },
  ]);
}

/** Starts the program (with `env` added to its environment), collects the page's update states,
 *  and checks: the update is available. */
async function startAndCheck(sb, env = {}) {
  const proc = sb.startProgram([], { automation: true, env });
  await waitForMainWindow(sb, proc);
  const wd = await sb.webdriver();
  await waitForUrl(wd, `${ORIGIN}/library`);
  await waitFor(() => wd.execute('return typeof window.quibDesktop === "object"'), { what: 'the page bridge' });
  await wd.execute(`window.__updates = [];
    window.addEventListener('quib-update', (e) => window.__updates.push(e.detail));`);
  const checked = await inPage(wd, 'window.quibDesktop.checkUpdate().then((v) => done({ ok: v }), (e) => done({ error: String(e) }));');
  assert.deepEqual(checked, { ok: null });
  assert.deepEqual(await wd.execute('return window.quibDesktop.updateState()'), {
    status: 'available', version: VERSION, notes: NOTES, progress: null, message: `Quib ${VERSION} is available.`,
  });
  return { proc, wd };
}

/** The descriptors of process `pid` that stay open across exec: [fd, what it is]. */
function inheritedDescriptors(pid) {
  const dir = `/proc/${pid}/fd`;
  return fs.readdirSync(dir).flatMap((fd) => {
    try {
      const flags = /^flags:\s+([0-7]+)$/m.exec(fs.readFileSync(`/proc/${pid}/fdinfo/${fd}`, 'utf8'))[1];
      return (parseInt(flags, 8) & 0o2000000) ? [] : [[Number(fd), fs.readlinkSync(path.join(dir, fd))]];
    } catch {
      return []; // closed meanwhile
    }
  });
}

/** The inodes of the TCP sockets of this network namespace, as seen from a process inside it. */
function tcpInodes(pid) {
  const inodes = new Set();
  for (const table of ['tcp', 'tcp6']) {
    for (const line of fs.readFileSync(`/proc/${pid}/net/${table}`, 'utf8').trim().split('\n').slice(1)) {
      inodes.add(line.trim().split(/\s+/)[9]);
    }
  }
  return inodes;
}

function assertRisingProgress(states) {
  const progress = states.filter((s) => s.status === 'downloading' && s.progress !== null).map((s) => s.progress);
  for (let i = 1; i < progress.length; i++) {
    assert.ok(progress[i] > progress[i - 1], `progress rises without repeats: ${JSON.stringify(progress)}`);
  }
  return progress;
}

describe('self-update in the real program', { skip }, () => {
  let keys;
  after(() => keys?.remove());

  test('a verified update is downloaded with progress, the installer runs and the program ends with 0', async (t) => {
    keys ??= makeKeyPair();
    await withSandbox(t, async (sb) => {
      const { control } = await startService(sb);
      // The installer starts a child and waits for it, so it still runs from its file meanwhile.
      const pkg = installerPackage('sleep 60 & echo $! > "$HOME/installer-child"; wait');
      await serveUpdate(control, pkg, keys.sign(pkg, `timestamp:${Date.now()} version:${VERSION}`));
      // Variables inherited from an AppImage'd parent: APPIMAGE names another application's file,
      // APPDIR a directory that holds this program but is no mounted image.
      const decoy = path.join(sb.home, 'Other.AppImage');
      fs.writeFileSync(decoy, 'another application', { mode: 0o755 });
      const { proc, wd } = await startAndCheck(sb, { APPIMAGE: decoy, APPDIR: path.dirname(programPath()) });

      await step(t, sb, 'the program\'s connections and files are close-on-exec', async () => {
        const tcp = tcpInodes(proc.pid);
        // What the test runner itself was given passes down to the program as it is.
        const runners = new Set(inheritedDescriptors(process.pid).map(([fd, what]) => `${fd} ${what}`));
        const leaks = inheritedDescriptors(proc.pid).filter(([fd, what]) => fd > 2 && !runners.has(`${fd} ${what}`)
          && (tcp.has(/^socket:\[(\d+)\]$/.exec(what)?.[1]) || what.startsWith(sb.home) || what.startsWith('pipe:')));
        assert.ok(tcp.size > 0);
        assert.deepEqual(leaks, []);
      });

      await step(t, sb, 'install: progress rises, the installer runs with its fixed arguments, exit 0', async () => {
        await wd.execute('window.quibDesktop.installUpdate(); return true');
        // The page goes with the program; keep the states seen while it lived.
        let seen = [];
        while (proc.running) {
          try {
            seen = await wd.execute('return window.__updates');
          } catch {
            break;
          }
        }
        const exit = await proc.waitForExit(30_000);
        assert.equal(exit.code, 0, `exit ${JSON.stringify(exit)}; stderr: ${proc.stderr.slice(-2000)}`);
        const progress = assertRisingProgress(seen);
        assert.ok(progress.length >= 10, `progress reached the page: ${JSON.stringify(seen)}`);

        const record = path.join(sb.home, 'installer-ran');
        await waitFor(() => fs.existsSync(record), { what: 'the installer to run' });
        assert.equal(fs.readFileSync(decoy, 'utf8'), 'another application', 'the file that APPIMAGE names is untouched');
        const [installer, ...args] = fs.readFileSync(record, 'utf8').trim().split('\n');
        assert.deepEqual(args, ['--passive']);
        const dir = path.dirname(installer);
        assert.equal(path.dirname(dir), sb.xdg.XDG_RUNTIME_DIR);
        assert.equal(fs.statSync(dir).mode & 0o777, 0o700, 'the installer\'s directory is private');
        assert.deepEqual(fs.readFileSync(installer), pkg);
      });

      await step(t, sb, 'the installer holds only the standard streams; its directory goes at the next start', async () => {
        const pid = Number(fs.readFileSync(path.join(sb.home, 'installer-pid'), 'utf8'));
        const installer = fs.readFileSync(path.join(sb.home, 'installer-ran'), 'utf8').split('\n')[0];
        const childFile = path.join(sb.home, 'installer-child');
        try {
          // The shell keeps its script open (close-on-exec); its child has what the installer was given.
          const child = await waitFor(() => fs.existsSync(childFile) && Number(fs.readFileSync(childFile, 'utf8')),
            { what: 'the installer to start its child' });
          await waitFor(() => fs.readlinkSync(`/proc/${child}/exe`).endsWith('/sleep'), { what: 'the child to run sleep' });
          assert.deepEqual(fs.readdirSync(`/proc/${child}/fd`).map(Number).sort(), [0, 1, 2]);
          // A start while the installer runs leaves its directory alone.
          const during = sb.startProgram([], { label: 'during-install' });
          await waitForMainWindow(sb, during);
          assert.ok(fs.existsSync(installer));
          await during.stop();
        } finally {
          process.kill(-pid, 'SIGKILL'); // the installer leads a session and a process group of its own
        }
        await waitFor(() => !fs.existsSync(`/proc/${pid}`), { what: 'the installer to end' });
        const next = sb.startProgram([], { label: 'next-start' });
        await waitForMainWindow(sb, next);
        const left = fs.readdirSync(sb.xdg.XDG_RUNTIME_DIR).filter((n) => n.startsWith('quib-update-'));
        assert.deepEqual(left, []);
        await next.stop();
      });
    });
  });

  test('a tampered package is refused: nothing written or run, the update stays available, the program runs on', async (t) => {
    keys ??= makeKeyPair();
    await withSandbox(t, async (sb) => {
      const { control } = await startService(sb);
      const pkg = installerPackage();
      const signature = keys.sign(pkg, `timestamp:${Date.now()} version:${VERSION}`);
      const tampered = Buffer.from(pkg);
      tampered[tampered.length - 10] ^= 0x01;
      await serveUpdate(control, tampered, signature);
      const { proc, wd } = await startAndCheck(sb);

      await step(t, sb, 'install fails after the whole download: 0 … 100, installing, then available again', async () => {
        const answer = await inPage(wd, 'window.quibDesktop.installUpdate().then((v) => done({ ok: v }), (e) => done({ error: String(e) }));',
          [], { timeoutMs: 30_000 });
        assert.deepEqual(answer, { ok: null });
        const states = await wd.execute('return window.__updates');
        const start = states.findIndex((s) => s.status === 'downloading');
        assert.ok(start >= 0, JSON.stringify(states));
        const end = states.findIndex((s, i) => i > start && s.status === 'available');
        const install = states.slice(start, end + 1);
        assert.equal(install[0].message, `Downloading Quib ${VERSION}…`);
        const progress = assertRisingProgress(install);
        assert.equal(progress.at(-1), 100);
        assert.ok(progress[0] <= 5, JSON.stringify(progress));
        assert.deepEqual(install.at(-2), {
          status: 'installing', version: VERSION, notes: NOTES, progress: null, message: 'Installing and restarting…',
        });
        assert.deepEqual(install.at(-1), {
          status: 'available', version: VERSION, notes: NOTES, progress: null,
          message: 'The update could not be installed. Check your connection and try again.',
        });
      });

      await step(t, sb, 'nothing was written or run, and the program keeps running', async () => {
        assert.equal(fs.existsSync(path.join(sb.home, 'installer-ran')), false);
        const left = fs.readdirSync(sb.xdg.XDG_RUNTIME_DIR).filter((n) => n.startsWith('quib-update-'));
        assert.deepEqual(left, []);
        assert.equal(proc.running, true, `the program ended: ${JSON.stringify(proc.exit)}`);
        assert.equal(await wd.execute('return window.quibDesktop.updateState().status'), 'available');
      });
    });
  });
});
