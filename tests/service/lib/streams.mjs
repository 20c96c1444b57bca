// Server-sent event streams by name. Each stream keeps the events it sent
// that carried an id, so a client that reconnects with "Last-Event-ID" gets
// what it missed.
import { headBytes, chunk, write, headerValue, LAST_CHUNK } from './http1.mjs';
import { headerList } from './answer.mjs';

const HISTORY = 1000;

export function formatEvent(e) {
  if (e.raw !== undefined) return String(e.raw);
  let out = '';
  if (e.comment !== undefined) out += `: ${e.comment}\n`;
  if (e.event !== undefined) out += `event: ${e.event}\n`;
  if (e.id !== undefined) out += `id: ${e.id}\n`;
  if (e.retry !== undefined) out += `retry: ${e.retry}\n`;
  if (e.data !== undefined) {
    const text = typeof e.data === 'string' ? e.data : JSON.stringify(e.data);
    for (const line of text.split('\n')) out += `data: ${line}\n`;
  }
  return out + '\n';
}

export class StreamHub {
  constructor() {
    this.streams = new Map();
    this.waiters = new Set();
  }

  stream(name) {
    let s = this.streams.get(name);
    if (!s) {
      s = { name, clients: new Set(), history: [] };
      this.streams.set(name, s);
    }
    return s;
  }

  // Answers `req` with an open event stream. `opts.initial` are events sent
  // first to this client only; `opts.replay` (default on) resends the kept
  // events after the client's Last-Event-ID.
  async open(conn, req, name, opts = {}) {
    const s = this.stream(name);
    const lastEventId = headerValue(req.headers, 'last-event-id') ?? opts.lastEventId ?? null;
    const headers = [
      ['Content-Type', 'text/event-stream; charset=utf-8'],
      ['Cache-Control', 'no-cache'],
      ...headerList(opts.headers),
    ];
    const framing = opts.framing ?? 'chunked';
    if (framing === 'chunked') headers.push(['Transfer-Encoding', 'chunked']);
    else headers.push(['Connection', 'close']);
    const client = { conn, framing, lastEventId, openedAt: Date.now(), timer: null };
    const ended = new Promise((resolve) => {
      client.finish = resolve;
      conn.socket.once('close', resolve);
    });
    await write(conn.socket, headBytes(opts.status ?? 200, undefined, headers));
    const first = [];
    if (opts.retry !== undefined) first.push({ retry: opts.retry });
    first.push(...(opts.initial ?? []));
    if (lastEventId !== null && opts.replay !== false) {
      const at = s.history.findIndex((e) => String(e.id) === String(lastEventId));
      if (at >= 0) first.push(...s.history.slice(at + 1));
    }
    for (const e of first) await this.send(client, e);
    s.clients.add(client);
    opts.onOpen?.();
    this.notify();
    if (opts.heartbeatMs) {
      client.timer = setInterval(() => this.send(client, { comment: 'heartbeat' }), opts.heartbeatMs);
    }
    await ended;
    clearInterval(client.timer);
    s.clients.delete(client);
    opts.onClose?.();
    this.notify();
  }

  send(client, e) {
    const data = Buffer.from(formatEvent(e));
    return write(client.conn.socket, client.framing === 'chunked' ? chunk(data) : data);
  }

  // Sends events to every open client of the stream; resolves the number of
  // clients that were open.
  async push(name, events) {
    const s = this.stream(name);
    for (const e of events) {
      if (e.id !== undefined && e.event !== undefined) {
        s.history.push(e);
        if (s.history.length > HISTORY) s.history.shift();
      }
    }
    const clients = [...s.clients];
    await Promise.all(clients.map(async (c) => {
      for (const e of events) await this.send(c, e);
    }));
    return clients.length;
  }

  // Ends the stream's open answers properly (last chunk, then close).
  async end(name) {
    const s = this.streams.get(name);
    if (!s) return 0;
    const clients = [...s.clients];
    for (const c of clients) {
      if (c.framing === 'chunked') await write(c.conn.socket, LAST_CHUNK);
      c.conn.socket.end();
      c.finish();
    }
    return clients.length;
  }

  async endAll() {
    for (const name of this.streams.keys()) await this.end(name);
  }

  reset() {
    for (const s of this.streams.values()) s.history = [];
  }

  summary() {
    const out = {};
    for (const [name, s] of this.streams) {
      out[name] = {
        clients: s.clients.size,
        lastEventIds: [...s.clients].map((c) => c.lastEventId),
        history: s.history.length,
      };
    }
    return out;
  }

  clients(name) {
    return this.streams.get(name)?.clients.size ?? 0;
  }

  notify() {
    for (const w of [...this.waiters]) w();
  }
}
