// Soak benchmark: memory of the program over a long session in a busy room. The program shows a
// room of the stand-in service whose items last 10 s (a new one starts every 10 s), with chat at 5
// messages a second and votes moving the queue, for QUIB_SOAK_MINUTES (default 20). Once a minute
// it sums the PSS of the program and its web processes (smaps_rollup) and at the end prints the
// first, last and largest sample and the growth from the third minute to the end (aim: within 10 %).
//
//   node bench/soak/run.mjs <build dir>       (QUIB_SOAK_MINUTES=20, QUIB_SOAK_SAMPLE_MS=60000)
//
// Everything runs in a sandbox of the end-to-end harness (own network namespace, Xvfb, openbox,
// HOME); the provider scripts cannot load there, so the players show their load failure and the
// room's stores, stream, queue and chat carry the load.
import fs from 'node:fs';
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

if (!fs.existsSync(programPath())) {
  console.error(`soak: missing ${programPath()}`);
  process.exit(2);
}

/** The PSS in MiB of a process and all its descendants. */
function pssOfTree(root) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch { /* ended meanwhile */ }
  }
  let kib = 0;
  for (const pending = [root]; pending.length; ) {
    const pid = pending.pop();
    pending.push(...(children.get(pid) ?? []));
    try {
      const match = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      if (match) kib += Number(match[1]);
    } catch { /* ended meanwhile */ }
  }
  return kib / 1024;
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
  const proc = sb.startProgram([`--route=/${ROOM}`]);
  await waitForMainWindow(sb, proc, { timeoutMs: 60_000 });
  await control.waitForStream(`room:${ROOM}`, 1, 60_000);
  const pid = proc.child.pid;

  const quietly = (run) => () => void run().catch(() => undefined);
  timers.push(setInterval(quietly(() => control.call('POST', `/state/rooms/${ROOM}/items`, item())), ITEM_SECONDS * 1_000));
  timers.push(setInterval(quietly(() => control.call('POST', `/state/rooms/${ROOM}/messages`, {
    userId: `u-${serial % 7}`, name: `Listener ${serial % 7}`, text: `message ${Date.now()}`,
  })), CHAT_EVERY_MS));
  timers.push(setInterval(quietly(async () => {
    const { rooms } = await control.state();
    const queue = rooms.find((r) => r.id === ROOM)?.queue ?? [];
    const last = queue[queue.length - 1];
    if (!last) return;
    await control.call('POST', `/state/rooms/${ROOM}/events`, [
      { event: 'playlist_item_updated', data: { playlistItem: { ...last, voteCount: (last.voteCount ?? 0) + 1 }, position: 0 } },
      { event: 'skip_vote', data: { userId: 'u-1', playlistItemId: last.id, currentVotes: 1, requiredVotes: 3 } },
    ]);
  }), VOTE_EVERY_MS));

  const samples = [];
  const started = Date.now();
  for (let minute = 1; Date.now() - started < MINUTES * 60_000; minute++) {
    await new Promise((resolve) => setTimeout(resolve, Math.min(SAMPLE_MS, MINUTES * 60_000 - (Date.now() - started))));
    if (proc.child.exitCode !== null) throw new Error(`the program ended: ${proc.stderr.slice(-1000)}`);
    const mib = pssOfTree(pid);
    samples.push(mib);
    console.log(`soak: sample ${minute}: PSS ${mib.toFixed(1)} MiB`);
  }
  if (samples.length === 0) throw new Error('no sample was taken');
  const from = samples[Math.min(2, samples.length - 1)];
  const last = samples[samples.length - 1];
  const growth = ((last - from) / from) * 100;
  console.log(`SUMMARY soak ${MINUTES} min: PSS first ${samples[0].toFixed(1)} MiB, last ${last.toFixed(1)} MiB, max ${Math.max(...samples).toFixed(1)} MiB, growth from minute 3 ${growth.toFixed(1)} % (aim <= 10 %)`);
} catch (err) {
  code = 1;
  console.error(`soak: ${err.stack ?? err}`);
  for (const p of sb.procs) console.error(`--- ${p.label} exit ${JSON.stringify(p.exit)}\n${p.stderr.slice(-1500)}`);
} finally {
  for (const timer of timers) clearInterval(timer);
  await sb.close();
}
process.exit(code);
