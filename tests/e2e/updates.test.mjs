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
import { buildDir, missingProgram } from './lib/paths.mjs';
import { missingService, startService } from './lib/service.mjs';
import { manifestEntry } from './lib/update-host.mjs';
import { startDriven, inPage } from './lib/commands-env.mjs';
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

/** An installer that writes down how it was started, then a long tail the shell never reads, so
 *  that the download takes many chunks. */
function installerPackage() {
  const script = '#!/bin/sh\nprintf \'%s\\n\' "$0" "$@" > "$HOME/installer-ran.tmp" && mv "$HOME/installer-ran.tmp" "$HOME/installer-ran"\nexit 0\n';
  return Buffer.concat([Buffer.from(script), Buffer.from(`#${'q'.repeat(999)}\n`.repeat(1000))]);
}

/** Serves the manifest and the package; the package in pieces with pauses, with its Content-Length. */
async function serveUpdate(control, served, signature) {
  const pieces = [];
  const size = Math.ceil(served.length / 40);
  for (let at = 0; at < served.length; at += size) {
    pieces.push({ base64: served.subarray(at, at + size).toString('base64'), delayMs: 15 });
  }
  await control.script([
    manifestEntry({ version: VERSION, notes: NOTES, packagePath: PACKAGE_PATH, signature }),
    { path: PACKAGE_PATH, persist: true, chunks: pieces, framing: 'content-length' },
  ]);
}

/** Starts the program, collects the page's update states, and checks: the update is available. */
async function startAndCheck(sb) {
  const { proc, wd } = await startDriven(sb);
  await wd.execute(`window.__updates = [];
    window.addEventListener('quib-update', (e) => window.__updates.push(e.detail));`);
  const checked = await inPage(wd, 'window.quibDesktop.checkUpdate().then((v) => done({ ok: v }), (e) => done({ error: String(e) }));');
  assert.deepEqual(checked, { ok: null });
  assert.deepEqual(await wd.execute('return window.quibDesktop.updateState()'), {
    status: 'available', version: VERSION, notes: NOTES, progress: null, message: `Quib ${VERSION} is available.`,
  });
  return { proc, wd };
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
      const pkg = installerPackage();
      await serveUpdate(control, pkg, keys.sign(pkg, `timestamp:${Date.now()} version:${VERSION}`));
      const { proc, wd } = await startAndCheck(sb);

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
        const [installer, ...args] = fs.readFileSync(record, 'utf8').trim().split('\n');
        assert.deepEqual(args, ['--passive']);
        const dir = path.dirname(installer);
        assert.equal(path.dirname(dir), sb.xdg.XDG_RUNTIME_DIR);
        assert.equal(fs.statSync(dir).mode & 0o777, 0o700, 'the installer\'s directory is private');
        assert.deepEqual(fs.readFileSync(installer), pkg);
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
