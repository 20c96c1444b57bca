// The two sides of the server benchmarks, started in one sandbox of the end-to-end harness: the
// program with --background (its server, no window) and nginx serving the same bytes from disk, with
// as many worker processes as the program has worker threads (2). nginx's document root is written
// from the program's own answers, so both serve exactly the same bytes; the headers are matched where
// nginx allows it (type, cache control, nosniff; no ETag). Every request is kept alive on both sides.
// Used by run.mjs (requests per second) and costs.mjs (what one request costs).
import fs from 'node:fs';
import path from 'node:path';

const { waitForServer } = await import('../../tests/e2e/lib/quib.mjs');
const { programPath } = await import('../../tests/e2e/lib/paths.mjs');
const { startNginx, NGINX_WORKERS } = await import('../lib/nginx.mjs');

export const WORKERS = NGINX_WORKERS; // the program's worker threads, and nginx's workers
export const NGINX_PORT = 8018;

const asIs = (command, args) => [command, args];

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

// Starts both sides; `wrap` turns a command and its arguments into the command line that runs it
// (taskset, valgrind). Gives the processes, the measured paths (the index fallback /library, the
// page's module script, its style sheet), the program's answers and, per side, its URLs and Host.
export async function startSides(sb, { wrapProgram = asIs, wrapNginx = asIs, programTimeoutMs } = {}) {
  const [pcmd, pargs] = wrapProgram(programPath(), ['--background']);
  const program = sb.spawn('quib-desktop', pcmd, pargs, { env: sb.programEnv() });
  await waitForServer(sb, program, programTimeoutMs ? { timeoutMs: programTimeoutMs } : {});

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
  const nginx = await startNginx(sb, { dir, port: NGINX_PORT, http: nginxHttp(root, answers), command: wrapNginx });

  for (const t of targets) {
    const a = answers[t];
    const n = await sb.request({ target: t, host: `127.0.0.1:${NGINX_PORT}` }, NGINX_PORT);
    if (n.status !== 200 || !n.body.equals(a.body)) throw new Error(`nginx does not serve the program's bytes for ${t} (${n.status})`);
    const differ = ['content-type', 'cache-control', 'x-content-type-options'].filter((h) => n.headers[h] !== a.headers[h]);
    if (differ.length) console.log(`server: note: ${t}: headers differ: ${differ.map((h) => `${h} "${a.headers[h]}" vs "${n.headers[h]}"`).join(', ')}`);
  }
  const sides = {
    program: { proc: program, url: (t) => `http://127.0.0.1:3018${t}`, host: '127.0.0.1:3018' },
    nginx: { proc: nginx, url: (t) => `http://127.0.0.1:${NGINX_PORT}${t}`, host: `127.0.0.1:${NGINX_PORT}` },
  };
  return { sides, targets, answers };
}

export function parseWrk(text) {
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

// One wrk run inside the sandbox: { rps, requests, non2xx, errors, p50, p99 }.
export async function wrk(sb, url, host, { threads, connections, seconds, wrap = asIs }) {
  const [cmd, args] = wrap('wrk',
    ['-t', String(threads), '-c', String(connections), '-d', `${seconds}s`, '--latency', '-H', `Host: ${host}`, url]);
  const r = await sb.run(cmd, args, { timeoutMs: (seconds + 30) * 1000 });
  if (r.code !== 0) throw new Error(`wrk failed (${r.code}): ${r.stderr}${r.stdout}`);
  const result = parseWrk(r.stdout);
  if (result.non2xx || result.errors) throw new Error(`${url}: ${result.non2xx} non-2xx answers, ${result.errors} socket errors`);
  return result;
}
