// A Cast device stood in for by packages that nobody here wrote (the castv2 server and the
// multicast-dns responder in tests/cast-device), inside the test's own network namespace: the device
// has 10.77.0.5 on one end of a veth pair there, with the multicast route on it, so the program finds
// it by mDNS and reaches it over real TLS with a self-signed certificate.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { missingProgram, repoRoot } from './paths.mjs';
import { waitFor } from './wait.mjs';

const deviceDir = path.join(repoRoot, 'tests', 'cast-device');
export const skipCastDevice = missingProgram() || (!fs.existsSync(path.join(deviceDir, 'node_modules', 'castv2'))
  ? 'tests/cast-device has no node_modules (scripts/install-deps installs them)' : false);

export const ADDRESS = '10.77.0.5';
export const PORT = 8009;
export const APP_ID = '7E0A5D31';
export const NS = {
  connection: 'urn:x-cast:com.google.cast.tp.connection',
  heartbeat: 'urn:x-cast:com.google.cast.tp.heartbeat',
  receiver: 'urn:x-cast:com.google.cast.receiver',
  custom: 'urn:x-cast:com.nuvaz.cast',
};
export const DEVICE = { id: '4f2a9c', name: 'Living Room TV', model: 'Chromecast' };

/** Starts the device in the sandbox's namespace; returns its process and the messages it received. */
export async function startDevice(sb) {
  for (const args of [
    ['link', 'add', 'cast0', 'type', 'veth', 'peer', 'name', 'cast1'],
    ['addr', 'add', `${ADDRESS}/24`, 'dev', 'cast0'],
    ['link', 'set', 'cast0', 'up'],
    ['link', 'set', 'cast1', 'up'],
    ['route', 'add', '224.0.0.0/4', 'dev', 'cast0'],
  ]) {
    const r = await sb.run('ip', args);
    assert.equal(r.code, 0, `ip ${args.join(' ')}: ${r.stderr}`);
  }
  const cert = path.join(sb.dir, 'device-cert.pem');
  const key = path.join(sb.dir, 'device-key.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes',
    '-keyout', key, '-out', cert, '-days', '1', '-subj', '/CN=Living Room TV'], { stdio: 'ignore' });
  const proc = sb.spawn('cast-device', process.execPath, [path.join(deviceDir, 'device.mjs'), ADDRESS, String(PORT), cert, key, APP_ID],
    { stdio: ['pipe', 'pipe', 'pipe'] });
  await proc.waitForOutput(/"listening"/, { timeoutMs: 10_000 });
  const records = () => proc.stdout.split('\n').filter(Boolean).map((l) => JSON.parse(l));
  const messages = () => records().filter((r) => r.event === 'message');
  return {
    proc,
    messages,
    command: (c) => proc.child.stdin.write(`${JSON.stringify(c)}\n`),
    waitForMessage: (pred, what, timeoutMs = 15_000) => waitFor(() => messages().find(pred), { timeoutMs, what }),
  };
}
