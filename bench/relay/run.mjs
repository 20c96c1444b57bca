// Relay benchmark: the latency a small GET gains by going through the program's relay
// (http://127.0.0.1:3018/api/…) instead of straight to the stand-in service over a kept-alive HTTPS
// connection, and the delay of an event on an event stream read through the relay against one read
// directly.
//
//   node bench/relay/run.mjs <build dir>
//   QUIB_BENCH_REQUESTS=2000 QUIB_BENCH_WARMUP=200 QUIB_BENCH_EVENTS=500
//
// One sandbox of the end-to-end harness (own network namespace) holds the stand-in service on
// 127.0.0.1:3443 (its CA in <build dir>/service-ca, which the program's build trusts; TCP_NODELAY on
// its connections, see service.mjs), the program
// with --background (server and relay, no window) and client.mjs, which does the measuring.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..');
const build = path.resolve(process.argv[2] ?? path.join(repo, 'build-bench'));
process.env.QUIB_BUILD_DIR = build;

const { Sandbox } = await import('../../tests/e2e/lib/sandbox.mjs');
const { waitForServer } = await import('../../tests/e2e/lib/quib.mjs');
const { programPath } = await import('../../tests/e2e/lib/paths.mjs');

const CONTROL_PORT = 3444;
// QUIB_BENCH_SERVICE_STOCK=1: the stand-in service's sockets as they are (no TCP_NODELAY; see service.mjs).
const STOCK = process.env.QUIB_BENCH_SERVICE_STOCK === '1';
const options = {
  requests: Number(process.env.QUIB_BENCH_REQUESTS ?? 2000),
  warmup: Number(process.env.QUIB_BENCH_WARMUP ?? 200),
  events: Number(process.env.QUIB_BENCH_EVENTS ?? 500),
  eventWarmup: 20,
  block: 100,
  controlPort: CONTROL_PORT,
};

// The CA the program trusts: the build's QUIB_EXTRA_CA_FILE, else <build>/service-ca/ca.pem.
function caFile() {
  try {
    const m = /^QUIB_EXTRA_CA_FILE:[A-Z]+=(.+)$/m.exec(fs.readFileSync(path.join(build, 'CMakeCache.txt'), 'utf8'));
    if (m && m[1].trim()) return m[1].trim();
  } catch { /* no cache */ }
  return path.join(build, 'service-ca', 'ca.pem');
}

if (!fs.existsSync(programPath())) {
  console.error(`relay: missing ${programPath()}`);
  process.exit(2);
}

const sb = await Sandbox.create('bench-relay', { wm: false });
let code = 0;
try {
  const service = sb.spawn('service', process.execPath, [path.join(here, 'service.mjs'), path.dirname(caFile()), '3443',
    String(CONTROL_PORT), ...(STOCK ? ['--stock'] : [])]);
  const ready = JSON.parse((await service.waitForOutput(/\{.*"ready":true.*\}/, { timeoutMs: 30_000 }))[0]);
  const program = sb.spawn('quib-desktop', programPath(), ['--background'], { env: sb.programEnv() });
  await waitForServer(sb, program);

  const r = await sb.run(process.execPath, [path.join(here, 'client.mjs'), JSON.stringify({ ...options, ca: ready.ca })],
    { timeoutMs: 300_000 });
  if (r.code !== 0) throw new Error(`client failed (${r.code}): ${r.stderr}`);
  const out = JSON.parse(r.stdout.trim().split('\n').pop());

  const ms = (x) => `${x.toFixed(3)} ms`.padStart(10);
  const table = (title, data) => {
    console.log(`relay: ${title}`);
    console.log(`  ${''.padEnd(8)} ${'p50'.padStart(10)} ${'p90'.padStart(10)} ${'p99'.padStart(10)} ${'max'.padStart(10)}`);
    for (const side of ['relay', 'direct']) {
      const s = data[side];
      console.log(`  ${side.padEnd(8)} ${ms(s.p50)} ${ms(s.p90)} ${ms(s.p99)} ${ms(s.max)}`);
    }
    console.log(`  ${'added'.padEnd(8)} ${ms(data.relay.p50 - data.direct.p50)} ${ms(data.relay.p90 - data.direct.p90)} ${ms(data.relay.p99 - data.direct.p99)}`);
  };
  if (STOCK) console.log('relay: the stand-in service runs without TCP_NODELAY (QUIB_BENCH_SERVICE_STOCK=1)');
  table(`GET ${options.requests} requests each, one at a time, kept-alive (after ${options.warmup} warm-up)`, out.requests);
  table(`event delay, ${options.events} events each, service send to client arrival`, out.events);
  const q = out.requests;
  const e = out.events;
  console.log(`SUMMARY relay added latency p50 ${(q.relay.p50 - q.direct.p50).toFixed(3)} ms, p99 ${(q.relay.p99 - q.direct.p99).toFixed(3)} ms` +
    ` (relay p50 ${q.relay.p50.toFixed(3)} / direct ${q.direct.p50.toFixed(3)} ms);` +
    ` events p50 relay ${e.relay.p50.toFixed(3)} ms vs direct ${e.direct.p50.toFixed(3)} ms (${os.cpus().length} CPUs)`);
} catch (err) {
  code = 1;
  console.error(`relay: ${err.stack ?? err}`);
  for (const p of sb.procs) console.error(`--- ${p.label} exit ${JSON.stringify(p.exit)}\n${p.stderr.slice(-1500)}`);
} finally {
  await sb.close();
}
process.exit(code);
