// What one request of the server benchmark costs the program and nginx, in figures that depend
// little or not at all on how busy the machine is: CPU time per request (the servers' threads'
// time on the CPU while wrk runs), system calls and context switches per request (perf's
// tracepoints on the servers' processes while wrk runs), and with QUIB_BENCH_INSTRUCTIONS=1 the
// user-space instructions per request instead (both servers under valgrind's callgrind, counting
// only while wrk runs; slow).
//
//   node bench/server/costs.mjs <build dir>
//   QUIB_BENCH_DURATION=3 (seconds of wrk per file and side)  QUIB_BENCH_CONNECTIONS=16
//   QUIB_BENCH_WRK_THREADS=2  QUIB_BENCH_INSTRUCTIONS=0  QUIB_BENCH_TOP=8 (system calls listed)
//   QUIB_BENCH_CALLGRIND_DIR=<dir> (keeps the profiles)
//
// The same sandbox, sides and files as run.mjs (sides.mjs).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import path from 'node:path';
import '../lib/build.mjs';

const { sandboxed } = await import('../lib/sandboxed.mjs');
const { programPath } = await import('../../tests/e2e/lib/paths.mjs');
const { startSides, wrk } = await import('./sides.mjs');

const DURATION = Number(process.env.QUIB_BENCH_DURATION ?? 3);
const CONNECTIONS = Number(process.env.QUIB_BENCH_CONNECTIONS ?? 16);
const WRK_THREADS = Number(process.env.QUIB_BENCH_WRK_THREADS ?? 2);
const INSTRUCTIONS = process.env.QUIB_BENCH_INSTRUCTIONS === '1';
const TOP = Number(process.env.QUIB_BENCH_TOP ?? 8);
// QUIB_BENCH_CALLGRIND_DIR=<dir>: keeps each measurement's callgrind profile there, for callgrind_annotate.
const KEEP = process.env.QUIB_BENCH_CALLGRIND_DIR;
const load = { threads: WRK_THREADS, connections: CONNECTIONS };

if (!fs.existsSync(programPath())) {
  console.error(`costs: missing ${programPath()}`);
  process.exit(2);
}

// The processes that serve a side: the program itself, or nginx's workers (not its master).
function servingPids(name, proc) {
  if (name === 'program') return [proc.pid];
  const children = fs.readFileSync(`/proc/${proc.pid}/task/${proc.pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean);
  return children.map(Number);
}

// Runs `command` outside the sandbox (perf and callgrind_control reach the processes by id) to its
// end, or until `stop` resolves, when it is sent SIGINT; gives its output.
function runOutside(command, args, stop, env = process.env) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'], env });
    let out = '';
    child.stdout.on('data', (d) => { out += d; });
    child.stderr.on('data', (d) => { out += d; });
    child.on('error', reject);
    child.on('exit', (code, signal) => (code === 0 || signal === 'SIGINT' || stop ? resolve(out) : reject(new Error(`${command} ${args.join(' ')}: ${code} ${out}`))));
    stop?.then(() => child.kill('SIGINT'));
  });
}

// perf stat with every system-call tracepoint on the serving processes, counting only while wrk
// runs: it starts with its events off and turns them on and off when told through a FIFO, saying
// so on another. Many threads times every tracepoint takes many descriptors, hence the raised limit.
async function countSyscalls(sb, name, side, target, dir) {
  const pids = servingPids(name, side.proc).join(',');
  const [ctl, ack] = ['perf-ctl', 'perf-ack'].map((f) => path.join(dir, f));
  for (const f of [ctl, ack]) {
    fs.rmSync(f, { force: true });
    await runOutside('mkfifo', [f]);
  }
  let stopPerf;
  const stopped = new Promise((resolve) => { stopPerf = resolve; });
  const perf = runOutside('bash', ['-c', `ulimit -n 1048576; exec perf stat -x, -D -1 --control fifo:${ctl},${ack} -e 'syscalls:sys_enter_*' -e context-switches -p ${pids}`], stopped);
  const [control, acks] = await Promise.all([fsp.open(ctl, 'w'), fsp.open(ack, 'r')]);
  const tell = async (command) => {
    await control.write(`${command}\n`);
    const buf = Buffer.alloc(16);
    const { bytesRead } = await acks.read(buf, 0, buf.length, null);
    if (!buf.subarray(0, bytesRead).toString().startsWith('ack')) throw new Error(`perf did not acknowledge ${command}`);
  };
  await tell('enable');
  const w = await wrk(sb, side.url(target), side.host, { ...load, seconds: DURATION });
  await tell('disable');
  await control.close();
  await acks.close();
  stopPerf();
  const text = await perf;
  const counts = {};
  for (const line of text.split('\n')) {
    const [value, , event] = line.split(',');
    const n = Number(value);
    if (!event || !Number.isFinite(n) || n === 0) continue;
    counts[event.replace('syscalls:sys_enter_', '')] = n;
  }
  const switches = counts['context-switches'] ?? 0;
  delete counts['context-switches'];
  const total = Object.values(counts).reduce((a, b) => a + b, 0);
  return { requests: w.requests, total: total / w.requests, switches: switches / w.requests,
    top: Object.entries(counts).sort((a, b) => b[1] - a[1]).slice(0, TOP).map(([k, v]) => [k, v / w.requests]) };
}

// CPU time of the serving processes' threads, in ns on the CPU (schedstat) and in clock ticks of
// user and system time (stat).
function cpuTimes(pids) {
  const t = { ns: 0, user: 0, system: 0 };
  for (const pid of pids) {
    for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
      try {
        t.ns += Number(fs.readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0]);
        // The fields after the command name, which is in parentheses and may hold spaces.
        const stat = fs.readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        t.user += Number(fields[11]);
        t.system += Number(fields[12]);
      } catch { /* the thread ended */ }
    }
  }
  return t;
}

// CPU time per request while wrk runs, with nothing attached to the servers. It is spent whether
// or not the machine is busy, though a busy machine inflates it somewhat (caches, frequency).
async function countCpu(sb, name, side, target) {
  const pids = servingPids(name, side.proc);
  const before = cpuTimes(pids);
  const start = process.hrtime.bigint();
  const w = await wrk(sb, side.url(target), side.host, { ...load, seconds: DURATION });
  const elapsed = Number(process.hrtime.bigint() - start);
  const after = cpuTimes(pids);
  const ticks = (after.user - before.user) + (after.system - before.system);
  const us = (after.ns - before.ns) / 1e3 / w.requests;
  // How many CPUs the servers kept busy: below their two workers' two, requests waited on something.
  return { requests: w.requests, us, busy: (after.ns - before.ns) / elapsed, userShare: ticks ? (after.user - before.user) / ticks : NaN };
}

// Instructions counted by callgrind between a zeroing and a dump of every serving process.
// Valgrind names its control pipes after a prefix and the user and host names in the environment;
// callgrind_control is given the sandbox's.
async function countInstructions(sb, name, side, target, outDir) {
  const pids = servingPids(name, side.proc);
  const control = (args) => runOutside('callgrind_control', [`--vgdb-prefix=${outDir}/vgdb`, ...args], undefined, sb.env);
  for (const pid of pids) await control(['-z', String(pid)]);
  for (const pid of pids) await control(['-i', 'on', String(pid)]);
  const w = await wrk(sb, side.url(target), side.host, { ...load, seconds: DURATION });
  for (const pid of pids) await control(['-i', 'off', String(pid)]);
  let total = 0;
  for (const pid of pids) {
    const before = new Set(fs.readdirSync(outDir));
    await control(['-d', String(pid)]);
    const dump = fs.readdirSync(outDir).find((f) => !before.has(f) && f.startsWith(`callgrind.out.${pid}.`));
    if (!dump) throw new Error(`no callgrind dump of ${name} ${pid}`);
    const m = /^totals: (\d+)/m.exec(fs.readFileSync(path.join(outDir, dump), 'utf8'));
    if (KEEP) fs.copyFileSync(path.join(outDir, dump), path.join(KEEP, `callgrind.${name}.${target.replace(/[^A-Za-z0-9.]+/g, '_')}.${pid}`));
    total += m ? Number(m[1]) : 0;
  }
  return { requests: w.requests, instructions: total / w.requests };
}

await sandboxed('bench-server-costs', 'costs', async (sb) => {
  const outDir = path.join(sb.dir, 'callgrind');
  fs.mkdirSync(outDir, { recursive: true });
  const grind = (command, args) => ['valgrind', ['--tool=callgrind', '--instr-atstart=no', '--trace-children=yes', `--vgdb-prefix=${outDir}/vgdb`,
    `--callgrind-out-file=${outDir}/callgrind.out.%p`, command, ...args]];
  const { sides, targets, answers } = await startSides(sb, INSTRUCTIONS
    ? { wrapProgram: grind, wrapNginx: grind, programTimeoutMs: 120_000 } : {});
  console.log(`costs: wrk -t${WRK_THREADS} -c${CONNECTIONS} -d${DURATION}s per file and side, keep-alive` +
    (INSTRUCTIONS ? '; both servers under callgrind' : ''));
  for (const s of Object.values(sides)) await wrk(sb, s.url(targets[0]), s.host, { ...load, seconds: 1 });

  const rows = [];
  for (const t of targets) {
    for (const [name, side] of Object.entries(sides)) {
      if (INSTRUCTIONS) {
        const r = await countInstructions(sb, name, side, t, outDir);
        rows.push({ t, name, ...r });
        console.log(`costs: ${t.padEnd(24)} ${name.padEnd(7)} ${r.instructions.toFixed(0).padStart(9)} instructions/request (${r.requests} requests)`);
      } else {
        const cpu = await countCpu(sb, name, side, t);
        const r = await countSyscalls(sb, name, side, t, sb.dir);
        rows.push({ t, name, ...r, cpu: cpu.us });
        console.log(`costs: ${t.padEnd(24)} ${name.padEnd(7)} ${cpu.us.toFixed(2).padStart(6)} us CPU/request (${(cpu.userShare * 100).toFixed(0)} % user, ${cpu.busy.toFixed(2)} CPUs busy, ${cpu.requests} requests)`);
        console.log(`         ${r.total.toFixed(2).padStart(6)} system calls/request, ${r.switches.toFixed(3)} context switches/request (${r.requests} requests)`);
        console.log(`         ${r.top.map(([k, v]) => `${k} ${v.toFixed(2)}`).join(', ')}`);
      }
    }
  }
  const per = (t, name, key) => rows.find((r) => r.t === t && r.name === name)[key];
  const pair = (t, key, digits) => `${per(t, 'program', key).toFixed(digits)}/${per(t, 'nginx', key).toFixed(digits)}`;
  console.log(`SUMMARY server per request program/nginx: ` + targets.map((t) => `${t} (${answers[t].body.length} B) ` +
    (INSTRUCTIONS ? `${pair(t, 'instructions', 0)} instructions` : `${pair(t, 'cpu', 2)} us CPU, ${pair(t, 'total', 2)} system calls`)).join('; '));
});
