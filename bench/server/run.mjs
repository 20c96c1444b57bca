// Server benchmark: the program's local server answering its built-in files against nginx serving
// the same bytes from disk, both on loopback, measured with wrk with the same threads, connections
// and duration, alternating between the two.
//
//   node bench/server/run.mjs <build dir>
//   QUIB_BENCH_DURATION=5 (seconds per measurement)  QUIB_BENCH_CONNECTIONS=64  QUIB_BENCH_ROUNDS=2
//   QUIB_BENCH_WRK_THREADS=4  QUIB_BENCH_PIN=1 (pin both servers to the same 2 CPUs and wrk to
//   others; the default when the machine has 8 CPUs or more)
//
// Everything runs in one sandbox of the end-to-end harness (own network namespace); sides.mjs says
// how the two sides are set up.
import fs from 'node:fs';
import os from 'node:os';
import '../lib/build.mjs';

const { sandboxed } = await import('../lib/sandboxed.mjs');
const { programPath } = await import('../../tests/e2e/lib/paths.mjs');
const { startSides, wrk, WORKERS } = await import('./sides.mjs');

const DURATION = Number(process.env.QUIB_BENCH_DURATION ?? 5);
const CONNECTIONS = Number(process.env.QUIB_BENCH_CONNECTIONS ?? 64);
const ROUNDS = Number(process.env.QUIB_BENCH_ROUNDS ?? 2);
const WRK_THREADS = Number(process.env.QUIB_BENCH_WRK_THREADS ?? 4);
const cpus = os.cpus().length;
const PIN = (process.env.QUIB_BENCH_PIN ?? (cpus >= 8 ? '1' : '0')) === '1';
const SERVER_CPUS = '0,1';
const WRK_CPUS = `2-${Math.min(cpus - 1, 1 + WRK_THREADS)}`;

if (!fs.existsSync(programPath())) {
  console.error(`server: missing ${programPath()}`);
  process.exit(2);
}

const pinned = (cpuList) => (command, args) => (PIN ? ['taskset', ['-c', cpuList, command, ...args]] : [command, args]);
const load = { threads: WRK_THREADS, connections: CONNECTIONS, wrap: pinned(WRK_CPUS) };

await sandboxed('bench-server', 'server', async (sb) => {
  const { sides, targets, answers } = await startSides(sb, { wrapProgram: pinned(SERVER_CPUS), wrapNginx: pinned(SERVER_CPUS) });

  console.log(`server: wrk -t${WRK_THREADS} -c${CONNECTIONS} -d${DURATION}s, ${ROUNDS} rounds, keep-alive; program with ${WORKERS} worker threads, nginx with ${WORKERS} workers` +
    (PIN ? `; servers on CPUs ${SERVER_CPUS}, wrk on ${WRK_CPUS}` : '; not pinned'));
  // Warm both (page cache, connection set-up paths) before anything counts.
  for (const s of Object.values(sides)) await wrk(sb, s.url(targets[0]), s.host, { ...load, seconds: 1 });

  const results = {};
  for (let round = 0; round < ROUNDS; round++) {
    for (const t of targets) {
      const order = (round + targets.indexOf(t)) % 2 ? ['nginx', 'program'] : ['program', 'nginx'];
      for (const name of order) {
        const r = await wrk(sb, sides[name].url(t), sides[name].host, { ...load, seconds: DURATION });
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
});
