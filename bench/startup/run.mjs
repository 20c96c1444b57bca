// Start-up benchmark: time from exec to the first painted page of the main window, and resident
// memory of the program with its web processes, each against a bare WebKitGTK window
// (quib_bench_bare_view) loading the same page from the same origin.
//
//   node bench/startup/run.mjs <build dir>      (QUIB_BENCH_RUNS=10, QUIB_BENCH_SETTLE_MS=3000,
//                                                QUIB_BENCH_SCREENSHOTS=<dir>)
//
// Both run in sandboxes of the end-to-end harness (own network namespace, Xvfb, openbox, HOME),
// one for the program and one for the baseline, under the same environment. The baseline's page
// comes from page_server.mjs on 127.0.0.1:3018 in its own namespace, replaying the program's own
// answers (bytes and headers), so the page, its origin and its storage are the same and the server's
// cost is counted for the program only, which carries its server inside. Runs alternate, one warm-up
// run of each first (so both start with a warm WebKit cache, as a user does). quib_bench_paint_watch
// execs each one and reports when its window is viewable and when it is first more than one flat
// colour. Memory is read from /proc once the page has been painted and QUIB_BENCH_SETTLE_MS have
// passed: the sum over the process and every descendant (WebKitWebProcess, WebKitNetworkProcess) of
// Rss and Pss from smaps_rollup.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..');
const build = path.resolve(process.argv[2] ?? path.join(repo, 'build-bench'));
process.env.QUIB_BUILD_DIR = build;

const { Sandbox } = await import('../../tests/e2e/lib/sandbox.mjs');
const { waitFor, GiveUp } = await import('../../tests/e2e/lib/wait.mjs');
const { MAIN_TITLE, USER_AGENT, waitForServer } = await import('../../tests/e2e/lib/quib.mjs');
const { programPath } = await import('../../tests/e2e/lib/paths.mjs');

const RUNS = Number(process.env.QUIB_BENCH_RUNS ?? 10);
const SETTLE_MS = Number(process.env.QUIB_BENCH_SETTLE_MS ?? 3000);
const WATCH = path.join(build, 'bench', 'startup', 'quib_bench_paint_watch');
const BARE = path.join(build, 'bench', 'startup', 'quib_bench_bare_view');
const BARE_TITLE = 'quib-bench-bare-view';
const PAGE = 'http://localhost:3018/library';
// QUIB_BENCH_SCREENSHOTS=<dir>: keep a picture of each window as it was when counted as painted
// (taken after the time is read, so it does not change it).
const SHOTS = process.env.QUIB_BENCH_SCREENSHOTS;
let shot = 0;

// The web-process extension (the navigation gate) lies beside the program in the build tree; without
// it the program would start without its gate, which no user's program does.
const EXTENSION = path.join(build, 'web-extensions', 'libquib-web-extension.so');

for (const f of [programPath(), EXTENSION, WATCH, BARE]) {
  if (!fs.existsSync(f)) {
    console.error(`startup: missing ${f} (build it with -DQUIB_BUILD_BENCH=ON)`);
    process.exit(2);
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

// "name:ms ..." of a {name: CPU ms} record, the program's or bare view's own name first.
const cpuText = (cpu) => Object.entries(cpu).map(([n, ms]) => `${n}:${Math.round(ms)}`).join(' ');

// ---- /proc

function processTable() {
  const parents = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const rest = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), { ppid: Number(rest[1]), comm: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')) });
    } catch { /* ended meanwhile */ }
  }
  return parents;
}

function tree(root) {
  const table = processTable();
  const out = [root];
  for (let i = 0; i < out.length; i++)
    for (const [pid, { ppid }] of table) if (ppid === out[i]) out.push(pid);
  return out.filter((pid) => table.has(pid)).map((pid) => ({ pid, comm: table.get(pid).comm }));
}

function memoryOf(root) {
  let rss = 0;
  let pss = 0;
  const parts = [];
  for (const { pid, comm } of tree(root)) {
    let text;
    try { text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'); } catch { continue; }
    const kb = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0);
    rss += kb('Rss');
    pss += kb('Pss');
    parts.push(`${comm}:${Math.round(kb('Pss') / 1024)}`);
  }
  return { rssMiB: rss / 1024, pssMiB: pss / 1024, parts };
}

async function gone(pids, timeoutMs = 10_000) {
  await waitFor(() => pids.every((p) => !fs.existsSync(`/proc/${p}`)), { timeoutMs, what: 'the processes of a run to end' })
    .catch(() => {
      // Left over after the watcher ended the program: only these processes, which this run started.
      for (const p of pids) try { process.kill(p, 'SIGKILL'); } catch { /* gone */ }
    });
}

// ---- snapshot of the program's answers

const REF = /["'`(]((?:\.{0,2}\/)?[A-Za-z0-9_@./-]+\.(?:js|mjs|css|svg|png|webp|ico|woff2?|json|webmanifest))(?=[?"'`)#])/g;

async function snapshot(sb) {
  const proc = sb.startProgram(['--background'], { label: 'snapshot-program' });
  await waitForServer(sb, proc);
  const answers = {};
  const get = async (p) => {
    const r = await sb.request({ target: p });
    answers[p] = { status: r.status, headers: r.rawHeaders, body: r.body.toString('base64') };
    return r;
  };
  const queue = ['/library'];
  const distDir = path.join(repo, 'dist', 'frontend');
  const walk = (d) => {
    for (const e of fs.readdirSync(d, { withFileTypes: true })) {
      const f = path.join(d, e.name);
      if (e.isDirectory()) walk(f);
      else queue.push('/' + path.relative(distDir, f).split(path.sep).join('/'));
    }
  };
  if (fs.existsSync(distDir)) walk(distDir);
  const seen = new Set();
  let missing = 0;
  while (queue.length && seen.size < 2000) {
    const p = queue.shift();
    if (seen.has(p)) continue;
    seen.add(p);
    const r = await get(p);
    if (r.status !== 200) { delete answers[p]; missing++; continue; }
    if (!/text|javascript|json|svg/.test(r.headers['content-type'] ?? '')) continue;
    const base = new URL(p, 'http://localhost:3018');
    for (const m of r.body.toString('utf8').matchAll(REF)) {
      const u = new URL(m[1], base);
      if (u.origin === base.origin && !seen.has(u.pathname)) queue.push(u.pathname);
    }
  }
  const relay = '/api/v1/bench-startup-probe';
  await get(relay);
  const pids = tree(proc.pid).map((x) => x.pid);
  await proc.stop(5_000);
  await gone(pids);
  const files = Object.keys(answers).length - 1;
  const bytes = Object.values(answers).reduce((n, a) => n + Buffer.from(a.body, 'base64').length, 0);
  return { answers, fallback: '/library', relay, files, bytes, missing };
}

// ---- one run

async function runOnce(sb, label, command, args, title) {
  const watch = sb.spawn(label, WATCH, ['--title', title, '--timeout-ms', '20000', '--', command, ...args],
    { env: sb.programEnv() });
  const events = () => watch.stdout.split('\n').filter(Boolean).map((l) => JSON.parse(l));
  const last = await waitFor(() => {
    const e = events().find((x) => ['painted', 'timeout', 'exited'].includes(x.event));
    if (e) return e;
    if (!watch.running) throw new GiveUp(`the watcher ended: ${watch.stderr.slice(-2000)}`);
    return null;
  }, { timeoutMs: 30_000, intervalMs: 20, what: `${label} to paint` });
  const all = events();
  const pid = all.find((e) => e.event === 'started')?.pid;
  const mapped = all.find((e) => e.event === 'mapped');
  let result = { ok: false, why: last.event, mappedMs: mapped?.ms };
  if (last.event === 'painted') {
    if (SHOTS) {
      fs.mkdirSync(SHOTS, { recursive: true });
      await sb.run('import', ['-window', String(mapped.window), path.join(SHOTS, `${label}-${++shot}.png`)], { timeoutMs: 15_000 });
    }
    await new Promise((r) => setTimeout(r, SETTLE_MS));
    result = { ok: true, paintMs: last.ms, mappedMs: mapped.ms, cpu: last.cpu ?? {}, ...memoryOf(pid) };
  }
  const pids = pid ? tree(pid).map((x) => x.pid) : [];
  await watch.stop(8_000);
  sb.procs.splice(sb.procs.indexOf(watch), 1);
  await gone(pids);
  if (!result.ok) console.error(`startup: ${label}: ${last.event}; watcher stderr: ${watch.stderr.slice(-1500)}`);
  return result;
}

// ---- main

const sbProgram = await Sandbox.create('bench-startup-program');
const sbBare = await Sandbox.create('bench-startup-baseline');
let code = 0;
try {
  const snap = await snapshot(sbProgram);
  const snapFile = path.join(sbBare.dir, 'snapshot.json');
  fs.writeFileSync(snapFile, JSON.stringify(snap));
  const pageServer = sbBare.spawn('page-server', process.execPath, [path.join(here, 'page_server.mjs'), snapFile]);
  await pageServer.waitForOutput(/"ready":true/, { timeoutMs: 10_000 });
  console.log(`startup: page snapshot of ${snap.files} files, ${(snap.bytes / 1024).toFixed(0)} KiB` +
    (snap.missing ? ` (${snap.missing} listed files the program does not serve)` : ''));

  const program = () => runOnce(sbProgram, 'program', programPath(), [], MAIN_TITLE);
  const bare = () => runOnce(sbBare, 'bare-view', BARE,
    ['--title', BARE_TITLE, '--url', PAGE, '--user-agent', USER_AGENT, '--width', '1360', '--height', '880', '--background', '120B1E'],
    BARE_TITLE);

  await program();
  await bare();
  const results = { program: [], bare: [] };
  for (let i = 0; i < RUNS; i++) {
    const order = i % 2 ? [['bare', bare], ['program', program]] : [['program', program], ['bare', bare]];
    for (const [name, fn] of order) {
      const r = await fn();
      results[name].push(r);
      const detail = r.ok
        ? `shown ${r.mappedMs.toFixed(0)} ms, painted ${r.paintMs.toFixed(0)} ms, RSS ${r.rssMiB.toFixed(1)} MiB, PSS ${r.pssMiB.toFixed(1)} MiB [${r.parts.join(' ')}], CPU by paint ${cpuText(r.cpu)}`
        : `failed (${r.why})`;
      console.log(`startup: run ${i + 1}/${RUNS} ${name.padEnd(7)} ${detail}`);
    }
  }
  const misses = pageServer.stderr.split('\n').filter(Boolean);
  if (misses.length) console.log(`startup: the baseline's page asked for ${misses.length} paths not in the snapshot: ${misses.slice(0, 5).join('; ')}`);

  const ok = (xs) => xs.filter((r) => r.ok);
  const [p, b] = [ok(results.program), ok(results.bare)];
  if (!p.length || !b.length) throw new Error('no successful run of one side');
  const m = (xs, k) => median(xs.map((r) => r[k]));
  const row = (what, unit, k, digits) => {
    const [pv, bv] = [m(p, k), m(b, k)];
    return { what, program: pv, bare: bv, ratio: pv / bv, unit, digits };
  };
  const rows = [
    row('first painted page', 'ms', 'paintMs', 0),
    row('window shown', 'ms', 'mappedMs', 0),
    row('memory RSS', 'MiB', 'rssMiB', 1),
    row('memory PSS', 'MiB', 'pssMiB', 1),
  ];
  console.log('');
  console.log(`startup: medians of ${p.length} program and ${b.length} bare-view runs (${os.cpus().length} CPUs)`);
  console.log(`  ${'measure'.padEnd(20)} ${'program'.padStart(10)} ${'bare view'.padStart(10)} ${'ratio'.padStart(7)}`);
  for (const r of rows)
    console.log(`  ${r.what.padEnd(20)} ${(r.program.toFixed(r.digits) + ' ' + r.unit).padStart(10)} ${(r.bare.toFixed(r.digits) + ' ' + r.unit).padStart(10)} ${r.ratio.toFixed(2).padStart(6)}x`);
  // Processor time used by the first paint, by process (own process, then WebKit's): what the
  // program does on top of the bare view, nearly independent of the machine's load.
  const cpuMedians = (xs) => {
    const names = [...new Set(xs.flatMap((r) => Object.keys(r.cpu)))];
    const total = median(xs.map((r) => Object.values(r.cpu).reduce((a, v) => a + v, 0)));
    return `${names.map((n) => `${n}:${Math.round(median(xs.map((r) => r.cpu[n] ?? 0)))}`).join(' ')} (total ${Math.round(total)})`;
  };
  console.log(`  CPU ms by first paint, program:   ${cpuMedians(p)}`);
  console.log(`  CPU ms by first paint, bare view: ${cpuMedians(b)}`);
  const timeRatio = rows[0].ratio;
  const memRatio = rows[2].ratio;
  console.log(`SUMMARY startup time ratio ${timeRatio.toFixed(2)}x (aim <= 1.20x), memory ratio RSS ${memRatio.toFixed(2)}x / PSS ${rows[3].ratio.toFixed(2)}x (aim <= 1.30x)`);
  if (m(p, 'mappedMs') >= 1900)
    console.log('startup: note: the program\'s window became viewable only after ~2 s, i.e. by its show fallback; the page did not show it earlier');
} catch (err) {
  code = 1;
  console.error(`startup: ${err.stack ?? err}`);
  for (const sb of [sbProgram, sbBare])
    for (const p of sb.procs) console.error(`--- ${p.label} exit ${JSON.stringify(p.exit)}\n${p.stderr.slice(-1500)}`);
} finally {
  await sbProgram.close();
  await sbBare.close();
}
process.exit(code);
