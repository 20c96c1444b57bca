// The stand-in service inside a test's namespace, where the program's build expects it
// (https://127.0.0.1:3443, trusted through <build>/service-ca), and a client for its control API
// that reaches the namespace through the sandbox's bridge.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { serviceScript, buildDir } from './paths.mjs';

export const SERVICE_PORT = 3443;
export const SERVICE_ORIGIN = `https://127.0.0.1:${SERVICE_PORT}`;
export const CONTROL_PORT = 3444;

/** Why tests that need the stand-in service cannot run, or undefined when they can. */
export function missingService() {
  return fs.existsSync(serviceScript()) ? undefined : 'no stand-in service';
}

/** The CA directory the program's build trusts. */
export function trustedCaDir() {
  return path.join(buildDir(), 'service-ca');
}

/** All values of one header (name in lower case) from a [[name, value]] list, in order. */
export function headerValues(headers, name) {
  return headers.filter(([n]) => n.toLowerCase() === name).map(([, v]) => v);
}

export class ServiceControl {
  constructor(sb, port = CONTROL_PORT) {
    this.sb = sb;
    this.port = port;
  }

  async call(method, target, body) {
    const r = await this.sb.request({
      method,
      target,
      host: `127.0.0.1:${this.port}`,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    }, this.port);
    const text = r.body.toString();
    assert.ok(r.status >= 200 && r.status < 300, `control ${method} ${target}: ${r.status} ${text}`);
    return JSON.parse(text);
  }

  script(scripts) { return this.call('POST', '/script', scripts); }
  push(stream, events) { return this.call('POST', `/events/${encodeURIComponent(stream)}`, events); }
  fail(mode, extra = {}) { return this.call('POST', '/fail', { mode, ...extra }); }
  state() { return this.call('GET', '/state'); }
  seedRoom(room) { return this.call('POST', '/state/rooms', room); }
  async log(since = 0) { return (await this.call('GET', `/log?since=${since}`)).requests; }
  waitForStream(stream, clients = 1, timeoutMs = 5_000) {
    return this.call('GET', `/wait?stream=${encodeURIComponent(stream)}&clients=${clients}&timeoutMs=${timeoutMs}`);
  }

  /** The log entries whose raw target is `target`. */
  async requestsFor(target) {
    return (await this.log()).filter((e) => e.target === target);
  }

  /** The one log entry for `target`; fails when there is none or more than one. */
  async requestFor(target) {
    const entries = await this.requestsFor(target);
    assert.equal(entries.length, 1, `requests the service saw for ${target}: ${entries.length}`);
    return entries[0];
  }
}

/** Starts the stand-in in the sandbox and waits until it serves. `caDir` defaults to the CA the
 *  program trusts; `label` names the process in the artefacts. */
export async function startService(sb, { caDir = trustedCaDir(), port = SERVICE_PORT, controlPort = CONTROL_PORT,
  args = [], label = 'service' } = {}) {
  const proc = sb.spawn(label, process.execPath, [serviceScript(), '--port', String(port), '--host', '127.0.0.1',
    '--ca-dir', caDir, '--control-port', String(controlPort), ...args]);
  await proc.waitForOutput(/"ready":true/, { timeoutMs: 30_000 });
  return { proc, control: new ServiceControl(sb, controlPort) };
}
