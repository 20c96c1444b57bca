// The measuring side of the relay benchmark; runs inside the benchmark's network namespace.
//   node client.mjs '<json options>'
// options: { ca, controlPort, nginxPort, requests, warmup, events, eventWarmup, block }
// Sends one small GET at a time, alternating blocks between three sides: the relay
// (http://127.0.0.1:3018/api/…, Host localhost:3018, one kept-alive connection), nginx as a reverse
// proxy to the same service (http://127.0.0.1:<nginxPort>/api/…, the same Host, one kept-alive
// connection) and the stand-in service directly (HTTPS, one kept-alive connection); then has the
// service send events on three event streams, one read through each side, one event at a time in
// turn, and times each from just before the control request that sends it to its arrival. Prints
// one JSON line with every sample's summary.
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';

const o = JSON.parse(process.argv[2]);
const ca = fs.readFileSync(o.ca);
const PATH = '/api/bench/ping';
const now = () => Number(process.hrtime.bigint()) / 1e6;

const relayAgent = new http.Agent({ keepAlive: true, maxSockets: 1 });
const nginxAgent = new http.Agent({ keepAlive: true, maxSockets: 1 });
const directAgent = new https.Agent({ keepAlive: true, maxSockets: 1, ca });
const controlAgent = new http.Agent({ keepAlive: true, maxSockets: 1 });

const sides = {
  relay: { mod: http, options: { host: '127.0.0.1', port: 3018, agent: relayAgent, headers: { Host: 'localhost:3018' } } },
  nginx: { mod: http, options: { host: '127.0.0.1', port: o.nginxPort, agent: nginxAgent, headers: { Host: 'localhost:3018' } } },
  direct: { mod: https, options: { host: '127.0.0.1', port: 3443, agent: directAgent, ca } },
};

function get(side, path, extra = {}) {
  const { mod, options } = sides[side];
  return new Promise((resolve, reject) => {
    const req = mod.request({ ...options, ...extra, path, method: 'GET', headers: { ...options.headers, ...extra.headers } }, (res) => {
      const parts = [];
      res.on('data', (c) => parts.push(c));
      res.on('end', () => resolve({ status: res.statusCode, body: Buffer.concat(parts).toString() }));
      res.on('error', reject);
    });
    req.on('error', reject);
    req.end();
  });
}

function control(method, path, body) {
  return new Promise((resolve, reject) => {
    const data = body === undefined ? undefined : Buffer.from(JSON.stringify(body));
    const req = http.request({ host: '127.0.0.1', port: o.controlPort, path, method, agent: controlAgent,
      headers: data ? { 'Content-Type': 'application/json', 'Content-Length': data.length } : {} }, (res) => {
      const parts = [];
      res.on('data', (c) => parts.push(c));
      res.on('end', () => {
        const text = Buffer.concat(parts).toString();
        if (res.statusCode !== 200) reject(new Error(`control ${method} ${path}: ${res.statusCode} ${text}`));
        else resolve(JSON.parse(text));
      });
    });
    req.on('error', reject);
    req.end(data);
  });
}

const SIDES = Object.keys(sides);
// Every order of the sides in turn, so that none is always first or always after the same one.
const ORDERS = (function permutations(xs) {
  return xs.length <= 1 ? [xs] : xs.flatMap((x, i) => permutations([...xs.slice(0, i), ...xs.slice(i + 1)]).map((r) => [x, ...r]));
})(SIDES);
const each = (f) => Object.fromEntries(SIDES.map((side) => [side, f(side)]));

const summary = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.ceil(p * s.length) - 1)];
  return { n: s.length, p50: q(0.5), p90: q(0.9), p99: q(0.99), max: s[s.length - 1] };
};

// ---- requests

await control('POST', '/script', { prefix: '/api/bench/', persist: true, json: { ok: true } });
const samples = each(() => []);
async function one(side, keep) {
  const t = now();
  const r = await get(side, PATH);
  const dt = now() - t;
  if (r.status !== 200 || r.body !== '{"ok":true}') throw new Error(`${side}: ${r.status} ${r.body.slice(0, 200)}`);
  if (keep) samples[side].push(dt);
}
for (let i = 0; i < o.warmup; i++) for (const side of SIDES) await one(side, false);
for (let done = 0; done < o.requests; done += o.block) {
  const order = ORDERS[(done / o.block) % ORDERS.length];
  for (const side of order) for (let i = 0; i < Math.min(o.block, o.requests - done); i++) await one(side, true);
}

// ---- event streams

class Stream {
  constructor(side, name) {
    this.name = name;
    this.waiters = new Map();
    this.buffer = '';
    const { mod, options } = sides[side];
    // A connection of its own, as a page's event source has.
    const req = mod.request({ ...options, agent: false, path: `/api/streams/${name}`, method: 'GET',
      headers: { ...options.headers, Accept: 'text/event-stream', 'Cache-Control': 'no-cache' } }, (res) => {
      if (res.statusCode !== 200) { this.failed = new Error(`${side} stream: ${res.statusCode}`); return; }
      res.setEncoding('utf8');
      res.on('data', (s) => this.#feed(s));
    });
    req.on('error', (err) => { this.failed = err; });
    req.end();
    this.req = req;
  }

  #feed(text) {
    const at = now();
    this.buffer += text;
    let end;
    while ((end = this.buffer.indexOf('\n\n')) >= 0) {
      const event = this.buffer.slice(0, end);
      this.buffer = this.buffer.slice(end + 2);
      const data = /^data: ?(.*)$/m.exec(event)?.[1];
      const w = data && this.waiters.get(data);
      if (w) { this.waiters.delete(data); w(at); }
    }
  }

  arrival(data) {
    return new Promise((resolve) => this.waiters.set(data, resolve));
  }

  close() { this.req.destroy(); }
}

const streams = each((side) => new Stream(side, `bench-${side}`));
for (const s of Object.values(streams)) await control('GET', `/wait?stream=${s.name}&clients=1&timeoutMs=10000`);
const delays = each(() => []);
let seq = 0;
async function push(side, keep) {
  const s = streams[side];
  if (s.failed) throw s.failed;
  const data = `e${++seq}`;
  const arrived = s.arrival(data);
  const t = now();
  const sent = control('POST', `/events/${s.name}`, { event: 'tick', data });
  const at = await Promise.race([arrived, new Promise((_, reject) => setTimeout(() => reject(new Error(`${side}: event ${data} did not arrive in 5 s`)), 5000))]);
  const { delivered } = await sent;
  if (delivered !== 1) throw new Error(`${side}: event delivered to ${delivered} clients`);
  if (keep) delays[side].push(at - t);
}
for (let i = 0; i < o.eventWarmup; i++) for (const side of SIDES) await push(side, false);
for (let i = 0; i < o.events; i++) for (const side of ORDERS[i % ORDERS.length]) await push(side, true);
for (const s of Object.values(streams)) s.close();

process.stdout.write(JSON.stringify({
  requests: each((side) => summary(samples[side])),
  events: each((side) => summary(delays[side])),
}) + '\n');
relayAgent.destroy();
nginxAgent.destroy();
directAgent.destroy();
controlAgent.destroy();
