// Soak benchmark: memory of the program over a long session in a busy room. The program shows a
// room of the stand-in service whose items last 10 s (a new one starts every 10 s), with chat at 5
// messages a second and votes moving the queue, for QUIB_SOAK_MINUTES (default 20). Once a minute
// it sums, over the program and its web processes (smaps_rollup), the PSS and the private memory
// (Private_Clean + Private_Dirty, and its dirty part alone), and at the end prints for each the
// first, last and largest sample, the growth from the third minute to the end (aim: within 10 %)
// and the slope over the last 15 minutes (least squares, MiB per minute; aim: near zero).
//
//   node bench/soak/run.mjs <build dir>       (QUIB_SOAK_MINUTES=20, QUIB_SOAK_SAMPLE_MS=60000,
//                                              QUIB_SOAK_DOM=1 also counts the page's nodes,
//                                              QUIB_SOAK_LOADS="items chat votes",
//                                              QUIB_SOAK_ENV="Malloc=1" for the program)
//
// Everything runs in a sandbox of the end-to-end harness (own network namespace, Xvfb, openbox,
// HOME); the provider scripts cannot load there, so the players show their load failure and the
// room's stores, stream, queue and chat carry the load.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..');
const build = path.resolve(process.argv[2] ?? path.join(repo, 'build-bench'));
process.env.QUIB_BUILD_DIR = build;

const { Sandbox } = await import('../../tests/e2e/lib/sandbox.mjs');
const { waitForMainWindow } = await import('../../tests/e2e/lib/quib.mjs');
const { startService } = await import('../../tests/e2e/lib/service.mjs');
const { programPath } = await import('../../tests/e2e/lib/paths.mjs');

const MINUTES = Number(process.env.QUIB_SOAK_MINUTES ?? 20);
const SAMPLE_MS = Number(process.env.QUIB_SOAK_SAMPLE_MS ?? 60_000);
const ITEM_SECONDS = 10;
const CHAT_EVERY_MS = 200;
const VOTE_EVERY_MS = 2_000;
const ROOM = 'soak-room';
const COUNT_DOM = process.env.QUIB_SOAK_DOM === '1';
// Which of the room's loads run (all by default), to tell which one a growth follows.
const LOADS = new Set((process.env.QUIB_SOAK_LOADS ?? 'items chat votes').split(/[\s,]+/).filter(Boolean));
// Extra environment of the program and so of its web processes ("Malloc=1 JSC_useJIT=false"), for
// looking into where memory goes; never set for the figure.
const EXTRA_ENV = Object.fromEntries((process.env.QUIB_SOAK_ENV ?? '').split(/\s+/).filter(Boolean)
  .map((pair) => [pair.slice(0, pair.indexOf('=')), pair.slice(pair.indexOf('=') + 1)]));

if (!fs.existsSync(programPath())) {
  console.error(`soak: missing ${programPath()}`);
  process.exit(2);
}

/** Every process on the machine: its parent and command name by pid. */
function processes() {
  const all = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      all.set(Number(entry), { ppid, name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')) });
    } catch { /* ended meanwhile */ }
  }
  return all;
}

/** The process and all its descendants, each with its command name. */
function processTree(root, all = processes()) {
  const children = new Map();
  for (const [pid, { ppid }] of all) {
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(pid);
  }
  const tree = [];
  for (const pending = [root]; pending.length; ) {
    const pid = pending.pop();
    tree.push({ pid, name: all.get(pid)?.name ?? '?' });
    pending.push(...(children.get(pid) ?? []));
  }
  return tree;
}

/** WebKit's web and network processes on the machine that are not the program's: while they run,
 *  the library pages they map too are shared and leave the program's private clean memory. */
function otherWebKitProcesses(root, all = processes()) {
  const ours = new Set(processTree(root, all).map((p) => p.pid));
  return [...all].filter(([pid, { name }]) => !ours.has(pid) && /^WebKit(Web|Network)Pr/.test(name)).length;
}

/** Private_Clean of the mappings of files (the libraries and their data), in KiB. */
function libraryClean(pid) {
  let kib = 0;
  let file = false;
  for (const line of fs.readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const mapping = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (mapping) file = mapping[1].startsWith('/');
    else if (file && line.startsWith('Private_Clean:')) kib += Number(line.split(/\s+/)[1]);
  }
  return kib;
}

/** PSS, private memory (Private_Clean + Private_Dirty), its dirty part and the clean pages of
 *  mapped files, in MiB of a process tree, in total and per process. PSS splits shared pages with
 *  every other process on the machine that maps them. Private memory leaves those out, but its
 *  clean part is almost all pages of shared libraries that no other process has mapped at the
 *  moment: it moves by tens of MiB when other WebKit programs on the machine start or end, which
 *  the program does not decide. The dirty part (heaps, the JavaScript heap, stacks) is what the
 *  processes wrote themselves. */
function memoryOfTree(root) {
  const all = processes();
  const total = { pss: 0, priv: 0, dirty: 0, libs: 0, neighbours: otherWebKitProcesses(root, all) };
  const each = [];
  for (const { pid, name } of processTree(root, all)) {
    let rollup;
    let libs;
    try {
      rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      libs = libraryClean(pid) / 1024;
    } catch { continue; /* ended meanwhile */ }
    const kib = (field) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(rollup)?.[1] ?? 0);
    const pss = kib('Pss') / 1024;
    const dirty = kib('Private_Dirty') / 1024;
    const priv = kib('Private_Clean') / 1024 + dirty;
    total.pss += pss;
    total.priv += priv;
    total.dirty += dirty;
    total.libs += libs;
    each.push({ name, pss, priv, dirty });
  }
  return { ...total, each };
}

/** Least-squares slope of (x, y) points; NaN for fewer than two distinct x. */
function slope(points) {
  const n = points.length;
  const mx = points.reduce((a, p) => a + p.x, 0) / n;
  const my = points.reduce((a, p) => a + p.y, 0) / n;
  let sxy = 0;
  let sxx = 0;
  for (const p of points) {
    sxy += (p.x - mx) * (p.y - my);
    sxx += (p.x - mx) ** 2;
  }
  return sxx > 0 ? sxy / sxx : NaN;
}

let serial = 0;
const item = () => {
  serial += 1;
  return { id: `soak-${serial}`, sourceId: `soak${serial}`, title: `Soak item ${serial}`, duration: ITEM_SECONDS };
};

const sb = await Sandbox.create('bench-soak');
let code = 0;
const timers = [];
try {
  const { control } = await startService(sb);
  await control.seedRoom({ id: ROOM, name: 'Soak Room', current: item(), items: Array.from({ length: 6 }, item) });
  const proc = sb.startProgram([`--route=/${ROOM}`], { automation: COUNT_DOM, env: EXTRA_ENV });
  await waitForMainWindow(sb, proc, { timeoutMs: 60_000 });
  await control.waitForStream(`room:${ROOM}`, 1, 60_000);
  const wd = COUNT_DOM ? await sb.webdriver() : null;
  const pid = proc.child.pid;

  const quietly = (run) => () => void run().catch(() => undefined);
  if (LOADS.has('items')) timers.push(setInterval(quietly(() => control.call('POST', `/state/rooms/${ROOM}/items`, item())), ITEM_SECONDS * 1_000));
  if (LOADS.has('chat')) timers.push(setInterval(quietly(() => control.call('POST', `/state/rooms/${ROOM}/messages`, {
    userId: `u-${serial % 7}`, name: `Listener ${serial % 7}`, text: `message ${Date.now()}`,
  })), CHAT_EVERY_MS));
  if (LOADS.has('votes')) timers.push(setInterval(quietly(async () => {
    const { rooms } = await control.state();
    const queue = rooms.find((r) => r.id === ROOM)?.queue ?? [];
    const last = queue[queue.length - 1];
    if (!last) return;
    await control.call('POST', `/state/rooms/${ROOM}/events`, [
      { event: 'playlist_item_updated', data: { playlistItem: { ...last, voteCount: (last.voteCount ?? 0) + 1 }, position: 0 } },
      { event: 'skip_vote', data: { userId: 'u-1', playlistItemId: last.id, currentVotes: 1, requiredVotes: 3 } },
    ]);
  }), VOTE_EVERY_MS));

  const loadAverage = () => `${fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')} (${os.cpus().length} CPUs)`;
  console.log(`soak: load average at the start ${loadAverage()}`);
  console.log(`soak: processes ${processTree(pid).map((p) => `${p.name} ${p.pid}`).join(', ')}`);
  const samples = [];
  const started = Date.now();
  for (let n = 1; Date.now() - started < MINUTES * 60_000; n++) {
    await new Promise((resolve) => setTimeout(resolve, Math.min(SAMPLE_MS, MINUTES * 60_000 - (Date.now() - started))));
    if (proc.child.exitCode !== null) throw new Error(`the program ended: ${proc.stderr.slice(-1000)}`);
    const minute = (Date.now() - started) / 60_000;
    const mem = memoryOfTree(pid);
    samples.push({ minute, ...mem });
    const each = mem.each.map((p) => `${p.name} ${p.priv.toFixed(1)}/${p.dirty.toFixed(1)}`).join(', ');
    let dom = '';
    if (wd) {
      const nodes = await wd.execute('return document.getElementsByTagName("*").length;').catch((err) => `? (${err.message})`);
      dom = `, page elements ${nodes}`;
    }
    console.log(`soak: sample ${n} at ${minute.toFixed(1)} min: PSS ${mem.pss.toFixed(1)} MiB, private ${mem.priv.toFixed(1)} MiB, dirty ${mem.dirty.toFixed(1)} MiB, ` +
      `clean pages of mapped files ${mem.libs.toFixed(1)} MiB (private/dirty: ${each}), other WebKit processes on the machine ${mem.neighbours}${dom}`);
  }
  if (samples.length === 0) throw new Error('no sample was taken');
  // From the third minute: the first ones still hold the page's start (caches filling, modules
  // compiled on first use). The slope is fitted over the last 15 minutes, or what the run has after
  // its third minute when it is shorter.
  const from = samples.find((s) => s.minute >= 2.95) ?? samples[samples.length - 1];
  const last = samples[samples.length - 1];
  const fitFrom = Math.max(3, last.minute - 15) - 0.05;
  const afterStart = samples.filter((s) => s.minute >= fitFrom);
  const fitted = afterStart.length ? afterStart : samples;
  const describe = (key, label) => {
    const growth = ((last[key] - from[key]) / from[key]) * 100;
    const perMinute = slope(fitted.map((s) => ({ x: s.minute, y: s[key] })));
    return `${label} first ${samples[0][key].toFixed(1)} MiB, minute 3 ${from[key].toFixed(1)} MiB, ` +
      `last ${last[key].toFixed(1)} MiB, max ${Math.max(...samples.map((s) => s[key])).toFixed(1)} MiB, ` +
      `growth from minute 3 ${Number.isFinite(growth) ? `${growth >= 0 ? '+' : ''}${growth.toFixed(1)} %` : 'n/a'}, ` +
      `slope ${perMinute >= 0 ? '+' : ''}${perMinute.toFixed(2)} MiB/min`;
  };
  const span = Math.round(last.minute - fitted[0].minute);
  console.log(`soak: load average at the end ${loadAverage()}`);
  const neighbours = samples.map((s) => s.neighbours);
  console.log(`SUMMARY soak ${MINUTES} min (aim: private growth <= 10 %, slope over the last ${span} min near 0): ` +
    `${describe('priv', 'private')}; ${describe('dirty', 'private dirty')}; ` +
    `${describe('libs', 'private clean pages of mapped files')}; ${describe('pss', 'PSS')}; ` +
    `other WebKit processes on the machine ${Math.min(...neighbours)}–${Math.max(...neighbours)}`);
} catch (err) {
  code = 1;
  console.error(`soak: ${err.stack ?? err}`);
  for (const p of sb.procs) console.error(`--- ${p.label} exit ${JSON.stringify(p.exit)}\n${p.stderr.slice(-1500)}`);
} finally {
  for (const timer of timers) clearInterval(timer);
  await sb.close();
}
process.exit(code);
