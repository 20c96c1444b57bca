// A started process with its output kept in memory and its end as a promise.
import { spawn } from 'node:child_process';
import { waitFor, within, GiveUp } from './wait.mjs';

export class Proc {
  /** @param {string} label  name used in messages and artefacts */
  constructor(label, command, args, options = {}) {
    this.label = label;
    this.command = command;
    this.args = args;
    this.stdout = '';
    this.stderr = '';
    this.startedAt = Date.now();
    this.exit = null; // { code, signal, at }
    const { stdio = ['ignore', 'pipe', 'pipe'], ...rest } = options;
    this.child = spawn(command, args, { ...rest, stdio });
    this.pid = this.child.pid;
    this.child.stdout?.setEncoding('utf8');
    this.child.stderr?.setEncoding('utf8');
    this.child.stdout?.on('data', (s) => { this.stdout += s; });
    this.child.stderr?.on('data', (s) => { this.stderr += s; });
    this.exited = new Promise((resolve) => {
      this.child.once('error', (err) => {
        this.spawnError = err;
        this.exit ??= { code: null, signal: null, at: Date.now(), error: err };
        resolve(this.exit);
      });
      // 'close' comes once the output pipes are drained. Children of the process (WebKit's helper
      // processes) may hold the pipes open after it ended, so the drain is given a moment only.
      this.child.once('exit', (code, signal) => {
        this.exit ??= { code, signal, at: Date.now() };
        const drained = setTimeout(() => resolve(this.exit), 500);
        this.child.once('close', () => { clearTimeout(drained); resolve(this.exit); });
      });
    });
  }

  get running() {
    return this.exit === null;
  }

  /** Resolves with { code, signal } once the process has ended; rejects after timeoutMs. */
  waitForExit(timeoutMs = 10_000) {
    return within(this.exited, timeoutMs, `exit of ${this.label}`);
  }

  /** Waits until stdout (or stderr with { stream: 'stderr' }) matches; returns the match. */
  waitForOutput(pattern, { stream = 'stdout', timeoutMs = 10_000 } = {}) {
    return waitFor(() => {
      const m = this[stream].match(pattern);
      if (m) return m;
      if (!this.running) throw new GiveUp(`${this.label} ended (${JSON.stringify(this.exit)}) before printing ${pattern}; stderr: ${this.stderr.slice(-2000)}`);
      return null;
    }, { timeoutMs, what: `${this.label} to print ${pattern}` });
  }

  /** Ends the process (SIGTERM, then SIGKILL after graceMs) and waits for it. */
  async stop(graceMs = 2_000) {
    if (!this.running) return this.exit;
    try { this.child.kill('SIGTERM'); } catch { /* already gone */ }
    try {
      return await within(this.exited, graceMs, `exit of ${this.label}`);
    } catch {
      try { this.child.kill('SIGKILL'); } catch { /* already gone */ }
      return within(this.exited, 5_000, `exit of ${this.label} after SIGKILL`);
    }
  }
}
