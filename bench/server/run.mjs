// Server benchmark: the program's local server answering its built-in files against nginx serving
// the same bytes from disk, both on loopback, measured with wrk with the same threads, connections
// and duration, alternating between the two.
//
//   node bench/server/run.mjs <build dir>
//   QUIB_BENCH_DURATION=5 (seconds per measurement)  QUIB_BENCH_CONNECTIONS=64  QUIB_BENCH_ROUNDS=2
//   QUIB_BENCH_WRK_THREADS=4  QUIB_BENCH_PIN=1 (pin both servers to the same 2 CPUs and wrk to
//   others; the default when the machine has 8 CPUs or more)
//
// Everything runs in one sandbox of the end-to-end harness (own network namespace). The program
// runs with --background (its server, no window); nginx runs with as many worker processes as the
// program has worker threads (2). nginx's document root is written from the program's own answers,
// so both serve exactly the same bytes; the headers are matched where nginx allows it (type, cache
// control, nosniff; no ETag). Every request is kept alive on both sides.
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
const { startNginx, NGINX_WORKERS } = await import('../lib/nginx.mjs');

const DURATION = Number(process.env.QUIB_BENCH_DURATION ?? 5);
const CONNECTIONS = Number(process.env.QUIB_BENCH_CONNECTIONS ?? 64);
const ROUNDS = Number(process.env.QUIB_BENCH_ROUNDS ?? 2);
const WRK_THREADS = Number(process.env.QUIB_BENCH_WRK_THREADS ?? 4);
const WORKERS = NGINX_WORKERS; // the program's worker threads, and nginx's workers
const NGINX_PORT = 8018;
const cpus = os.cpus().length;
const PIN = (process.env.QUIB_BENCH_PIN ?? (cpus >= 8 ? '1' : '0')) === '1';
const SERVER_CPUS = '0,1';
const WRK_CPUS = `2-${Math.min(cpus - 1, 1 + WRK_THREADS)}`;

if (!fs.existsSync(programPath())) {
  console.error(`server: missing ${programPath()}`);
  process.exit(2);
}

const pinned = (cpuList, command, args) => (PIN ? ['taskset', ['-c', cpuList, command, ...args]] : [command, args]);

// The http block: the program's types and headers for each served path, sendfile, no ETag.
function nginxHttp(root, answers) {
  const typeOf = (p) => answers[p].headers['content-type'];
  const types = new Map();
  for (const p of Object.keys(answers)) {
    const ext = path.extname(p).slice(1);
    if (ext) types.set(ext, typeOf(p).split(';')[0].trim());
  }
  // One location per served path, with the program's own Cache-Control for it.
  const locations = Object.keys(answers).filter((p) => p !== '/library').map((p) =>
    `    location = ${p} { add_header Cache-Control "${answers[p].headers['cache-control']}"; add_header X-Content-Type-Options nosniff; charset utf-8; }`);
  return `  sendfile on;
  tcp_nopush on;
  tcp_nodelay on;
  keepalive_timeout 120s;
  keepalive_requests 100000000;
  etag off;
  charset_types text/css text/javascript application/json text/html text/plain;
  types { ${[...types].map(([e, t]) => `${t} ${e};`).join(' ')} }
  default_type application/octet-stream;
  server {
    listen 127.0.0.1:${NGINX_PORT} reuseport backlog=4096;
    root ${root};
${locations.join('\n')}
    location / { add_header Cache-Control "no-cache"; add_header X-Content-Type-Options nosniff; charset utf-8; try_files $uri /index.html; }
  }`;
}

function parseWrk(text) {
  const num = (re) => { const m = re.exec(text); return m ? Number(m[1]) : 0; };
  const unit = (v, u) => v * ({ us: 1e-3, ms: 1, s: 1e3 }[u] ?? 1);
  const lat = (p) => { const m = new RegExp(`^\\s*${p}%\\s+([\\d.]+)(us|ms|s)`, 'm').exec(text); return m ? unit(Number(m[1]), m[2]) : NaN; };
  const se = /Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)/.exec(text);
  return {
    rps: num(/Requests\/sec:\s+([\d.]+)/),
    requests: num(/(\d+) requests in/),
    non2xx: num(/Non-2xx or 3xx responses: (\d+)/),
    errors: se ? se.slice(1).reduce((n, x) => n + Number(x), 0) : 0,
    p50: lat(50),
    p99: lat(99),
  };
}

async function wrk(sb, url, host, seconds) {
  const [cmd, args] = pinned(WRK_CPUS, 'wrk',
    ['-t', String(WRK_THREADS), '-c', String(CONNECTIONS), '-d', `${seconds}s`, '--latency', '-H', `Host: ${host}`, url]);
  const r = await sb.run(cmd, args, { timeoutMs: (seconds + 30) * 1000 });
  if (r.code !== 0) throw new Error(`wrk failed (${r.code}): ${r.stderr}${r.stdout}`);
  return parseWrk(r.stdout);
}

const sb = await Sandbox.create('bench-server', { wm: false });
let code = 0;
try {
  const [pcmd, pargs] = pinned(SERVER_CPUS, programPath(), ['--background']);
  const program = sb.spawn('quib-desktop', pcmd, pargs, { env: sb.programEnv() });
  await waitForServer(sb, program);

  // The files: the index fallback, the page's module script, its style sheet, and the whole page
  // as nginx needs it (index.html for the fallback).
  const index = await sb.request({ target: '/library' });
  if (index.status !== 200) throw new Error(`/library: ${index.status}`);
  const html = index.body.toString('utf8');
  const script = /<script[^>]*type="module"[^>]*src="([^"]+)"/.exec(html)?.[1];
  const style = /<link[^>]*rel="stylesheet"[^>]*href="([^"]+)"/.exec(html)?.[1];
  const targets = ['/library', script, style].filter(Boolean);
  const answers = {};
  for (const p of ['/index.html', ...targets.filter((t) => t !== '/library')]) {
    const r = await sb.request({ target: p });
    if (r.status !== 200) throw new Error(`${p}: ${r.status}`);
    answers[p] = r;
  }
  answers['/library'] = index;

  const dir = path.join(sb.dir, 'nginx');
  const root = path.join(dir, 'root');
  for (const [p, r] of Object.entries(answers)) {
    if (p === '/library') continue;
    fs.mkdirSync(path.dirname(path.join(root, p)), { recursive: true });
    fs.writeFileSync(path.join(root, p), r.body);
  }
  await startNginx(sb, { dir, port: NGINX_PORT, http: nginxHttp(root, answers), command: (c, a) => pinned(SERVER_CPUS, c, a) });

  for (const t of targets) {
    const a = answers[t];
    const n = await sb.request({ target: t, host: `127.0.0.1:${NGINX_PORT}` }, NGINX_PORT);
    if (n.status !== 200 || !n.body.equals(a.body)) throw new Error(`nginx does not serve the program's bytes for ${t} (${n.status})`);
    const differ = ['content-type', 'cache-control', 'x-content-type-options'].filter((h) => n.headers[h] !== a.headers[h]);
    if (differ.length) console.log(`server: note: ${t}: headers differ: ${differ.map((h) => `${h} "${a.headers[h]}" vs "${n.headers[h]}"`).join(', ')}`);
  }

  console.log(`server: wrk -t${WRK_THREADS} -c${CONNECTIONS} -d${DURATION}s, ${ROUNDS} rounds, keep-alive; program with ${WORKERS} worker threads, nginx with ${WORKERS} workers` +
    (PIN ? `; servers on CPUs ${SERVER_CPUS}, wrk on ${WRK_CPUS}` : '; not pinned'));
  const sides = {
    program: { url: (t) => `http://127.0.0.1:3018${t}`, host: '127.0.0.1:3018' },
    nginx: { url: (t) => `http://127.0.0.1:${NGINX_PORT}${t}`, host: `127.0.0.1:${NGINX_PORT}` },
  };
  // Warm both (page cache, connection set-up paths) before anything counts.
  for (const s of Object.values(sides)) await wrk(sb, s.url(targets[0]), s.host, 1);

  const results = {};
  for (let round = 0; round < ROUNDS; round++) {
    for (const t of targets) {
      const order = (round + targets.indexOf(t)) % 2 ? ['nginx', 'program'] : ['program', 'nginx'];
      for (const name of order) {
        const r = await wrk(sb, sides[name].url(t), sides[name].host, DURATION);
        if (r.non2xx || r.errors) throw new Error(`${name} ${t}: ${r.non2xx} non-2xx answers, ${r.errors} socket errors`);
        ((results[t] ??= {})[name] ??= []).push(r);
        console.log(`server: round ${round + 1} ${t.padEnd(24)} ${name.padEnd(7)} ${r.rps.toFixed(0).padStart(8)} req/s  p50 ${r.p50.toFixed(2)} ms  p99 ${r.p99.toFixed(2)} ms`);
      }
    }
  }

  console.log('');
  console.log(`server: best of ${ROUNDS} rounds per file (${cpus} CPUs)`);
  console.log(`  ${'file'.padEnd(24)} ${'bytes'.padStart(7)} ${'program'.padStart(10)} ${'nginx'.padStart(10)} ${'ratio'.padStart(7)}`);
  const ratios = [];
  for (const t of targets) {
    const best = (name) => Math.max(...results[t][name].map((r) => r.rps));
    const [p, n] = [best('program'), best('nginx')];
    ratios.push(p / n);
    console.log(`  ${t.padEnd(24)} ${String(answers[t].body.length).padStart(7)} ${p.toFixed(0).padStart(10)} ${n.toFixed(0).padStart(10)} ${(p / n).toFixed(2).padStart(6)}x`);
  }
  const worst = Math.min(...ratios);
  console.log(`SUMMARY server requests/s program/nginx: ${ratios.map((r, i) => `${targets[i]} ${r.toFixed(2)}x`).join(', ')}; lowest ${worst.toFixed(2)}x (aim >= 1.00x)`);
} catch (err) {
  code = 1;
  console.error(`server: ${err.stack ?? err}`);
  for (const p of sb.procs) console.error(`--- ${p.label} exit ${JSON.stringify(p.exit)}\n${p.stderr.slice(-1500)}`);
} finally {
  await sb.close();
}
process.exit(code);
