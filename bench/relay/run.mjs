// Relay benchmark: the latency a small GET gains by going through the program's relay
// (http://127.0.0.1:3018/api/…) instead of straight to the stand-in service over a kept-alive HTTPS
// connection, and the delay of an event on an event stream read through the relay against one read
// directly; beside both, nginx as a reverse proxy to the same service over a kept-alive TLS
// upstream connection, so that the relay's cost is given against a mature proxy's on the same
// machine.
//
//   node bench/relay/run.mjs <build dir>
//   QUIB_BENCH_REQUESTS=2000 QUIB_BENCH_WARMUP=200 QUIB_BENCH_EVENTS=500
//
// One sandbox of the end-to-end harness (own network namespace) holds the stand-in service on
// 127.0.0.1:3443 (its CA in <build dir>/service-ca, which the program's build trusts; TCP_NODELAY on
// its connections, see service.mjs), the program with --background (server and relay, no window),
// nginx on 127.0.0.1:3019 and client.mjs, which does the measuring.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from '../lib/build.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

const { sandboxed } = await import('../lib/sandboxed.mjs');
const { waitForServer } = await import('../../tests/e2e/lib/quib.mjs');
const { programPath } = await import('../../tests/e2e/lib/paths.mjs');
const { startNginx } = await import('../lib/nginx.mjs');

const CONTROL_PORT = 3444;
const NGINX_PORT = 3019;
// QUIB_BENCH_SERVICE_STOCK=1: the stand-in service's sockets as they are (no TCP_NODELAY; see service.mjs).
const STOCK = process.env.QUIB_BENCH_SERVICE_STOCK === '1';
const options = {
  requests: Number(process.env.QUIB_BENCH_REQUESTS ?? 2000),
  warmup: Number(process.env.QUIB_BENCH_WARMUP ?? 200),
  events: Number(process.env.QUIB_BENCH_EVENTS ?? 500),
  eventWarmup: 20,
  block: 100,
  controlPort: CONTROL_PORT,
  nginxPort: NGINX_PORT,
};

// The CA the program trusts: the build's QUIB_EXTRA_CA_FILE, else <build>/service-ca/ca.pem.
function caFile() {
  try {
    const m = /^QUIB_EXTRA_CA_FILE:[A-Z]+=(.+)$/m.exec(fs.readFileSync(path.join(build, 'CMakeCache.txt'), 'utf8'));
    if (m && m[1].trim()) return m[1].trim();
  } catch { /* no cache */ }
  return path.join(build, 'service-ca', 'ca.pem');
}

// The http block of nginx as the reference proxy, set up as a proxy in front of an API should be: an
// upstream pool of kept-alive TLS connections (HTTP/1.1, no Connection header passed on) verified
// against the service's CA, nothing buffered either way, and the same Host, Origin and Referer as
// the relay sends, so that the service sees the same request from both.
function nginxHttp(ca, upstream) {
  return `  tcp_nodelay on;
  keepalive_timeout 120s;
  keepalive_requests 100000000;
  upstream service {
    server ${upstream.host};
    keepalive 4;
    keepalive_timeout 30s;
    keepalive_requests 100000000;
  }
  server {
    listen 127.0.0.1:${NGINX_PORT};
    location / {
      proxy_pass https://service;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header Host ${upstream.host};
      proxy_set_header Origin ${upstream.origin};
      proxy_set_header Referer ${upstream.origin}/;
      proxy_buffering off;
      proxy_request_buffering off;
      proxy_read_timeout 1h;
      proxy_ssl_verify on;
      proxy_ssl_trusted_certificate ${ca};
      proxy_ssl_name localhost;
      proxy_ssl_session_reuse on;
    }
  }`;
}

if (!fs.existsSync(programPath())) {
  console.error(`relay: missing ${programPath()}`);
  process.exit(2);
}

await sandboxed('bench-relay', 'relay', async (sb) => {
  const service = sb.spawn('service', process.execPath, [path.join(here, 'service.mjs'), path.dirname(caFile()), '3443',
    String(CONTROL_PORT), ...(STOCK ? ['--stock'] : [])]);
  const ready = JSON.parse((await service.waitForOutput(/\{.*"ready":true.*\}/, { timeoutMs: 30_000 }))[0]);
  const program = sb.spawn('quib-desktop', programPath(), ['--background'], { env: sb.programEnv() });
  await waitForServer(sb, program);
  const upstream = new URL(`https://127.0.0.1:${ready.port}`);
  await startNginx(sb, { dir: path.join(sb.dir, 'nginx'), port: NGINX_PORT,
    http: nginxHttp(ready.ca, { host: upstream.host, origin: upstream.origin }) });

  const r = await sb.run(process.execPath, [path.join(here, 'client.mjs'), JSON.stringify({ ...options, ca: ready.ca })],
    { timeoutMs: 300_000 });
  if (r.code !== 0) throw new Error(`client failed (${r.code}): ${r.stderr}`);
  const out = JSON.parse(r.stdout.trim().split('\n').pop());

  const ms = (x) => `${x.toFixed(3)} ms`.padStart(10);
  const PROXIES = ['relay', 'nginx'];
  const added = (data, side, p) => data[side][p] - data.direct[p];
  const ratio = (data, p) => added(data, 'relay', p) / added(data, 'nginx', p);
  const table = (title, data) => {
    console.log(`relay: ${title}`);
    console.log(`  ${''.padEnd(14)} ${'p50'.padStart(10)} ${'p90'.padStart(10)} ${'p99'.padStart(10)} ${'max'.padStart(10)}`);
    for (const side of [...PROXIES, 'direct']) {
      const s = data[side];
      console.log(`  ${side.padEnd(14)} ${ms(s.p50)} ${ms(s.p90)} ${ms(s.p99)} ${ms(s.max)}`);
    }
    for (const side of PROXIES)
      console.log(`  ${`${side} added`.padEnd(14)} ${['p50', 'p90', 'p99'].map((p) => ms(added(data, side, p))).join(' ')}`);
    console.log(`  ${'relay/nginx'.padEnd(14)} ${['p50', 'p90', 'p99'].map((p) => `${ratio(data, p).toFixed(2)}x`.padStart(10)).join(' ')}`);
  };
  if (STOCK) console.log('relay: the stand-in service runs without TCP_NODELAY (QUIB_BENCH_SERVICE_STOCK=1)');
  table(`GET ${options.requests} requests each, one at a time, kept-alive (after ${options.warmup} warm-up)`, out.requests);
  table(`event delay, ${options.events} events each, service send to client arrival`, out.events);
  const part = (name, data) => `${name} relay added p50 ${added(data, 'relay', 'p50').toFixed(3)} / nginx ${added(data, 'nginx', 'p50').toFixed(3)} ms` +
    ` (${ratio(data, 'p50').toFixed(2)}x), p99 ${added(data, 'relay', 'p99').toFixed(3)} / ${added(data, 'nginx', 'p99').toFixed(3)} ms (${ratio(data, 'p99').toFixed(2)}x)`;
  console.log(`SUMMARY relay added latency vs nginx: ${part('GET', out.requests)}; ${part('events', out.events)} (aim <= 1.00x; ${os.cpus().length} CPUs)`);
});
