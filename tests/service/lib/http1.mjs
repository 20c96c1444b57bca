// A small HTTP/1.x implementation over any duplex stream. The service parses
// and writes messages itself so that tests see requests exactly as they came
// (raw target, header order, duplicates, framing) and can send answers that a
// regular server library refuses to produce (both Transfer-Encoding and
// Content-Length, 1xx before the final head, a reset in the middle of a body).
import { STATUS_CODES } from 'node:http';

export class ConnectionClosed extends Error {}
export class BadRequest extends Error {}

const MAX_HEAD = 64 * 1024;

// Pull-style reader over a socket's 'data' events.
export class Reader {
  constructor(socket) {
    this.chunks = [];
    this.length = 0;
    this.ended = false;
    this.wake = null;
    socket.on('data', (d) => {
      this.chunks.push(d);
      this.length += d.length;
      this.notify();
    });
    const end = () => {
      this.ended = true;
      this.notify();
    };
    socket.on('end', end);
    socket.on('close', end);
    socket.on('error', end);
  }

  notify() {
    const w = this.wake;
    this.wake = null;
    if (w) w();
  }

  flat() {
    if (this.chunks.length > 1) this.chunks = [Buffer.concat(this.chunks)];
    return this.chunks[0] ?? Buffer.alloc(0);
  }

  async more() {
    if (this.ended) throw new ConnectionClosed('connection closed');
    await new Promise((r) => (this.wake = r));
  }

  take(n) {
    const buf = this.flat();
    const out = buf.subarray(0, n);
    const rest = buf.subarray(n);
    this.chunks = rest.length ? [rest] : [];
    this.length = rest.length;
    return out;
  }

  // Resolves true once any byte is buffered, false when the peer closed first.
  async waitData() {
    while (this.length === 0) {
      if (this.ended) return false;
      await new Promise((r) => (this.wake = r));
    }
    return true;
  }

  async until(delimiter, limit) {
    let from = 0;
    for (;;) {
      const buf = this.flat();
      const at = buf.indexOf(delimiter, from);
      if (at >= 0) return this.take(at + delimiter.length).subarray(0, at);
      if (buf.length > limit) throw new BadRequest('line too long');
      from = Math.max(0, buf.length - delimiter.length + 1);
      await this.more();
    }
  }

  async exact(n) {
    while (this.length < n) await this.more();
    return this.take(n);
  }
}

function splitHeaderLines(text) {
  const raw = [];
  for (const line of text.split('\r\n')) {
    if (line === '') continue;
    const colon = line.indexOf(':');
    if (colon <= 0) throw new BadRequest(`bad header line: ${line}`);
    raw.push([line.slice(0, colon), line.slice(colon + 1).trim()]);
  }
  return raw;
}

export function headerValues(headers, name) {
  const lower = name.toLowerCase();
  return headers.filter(([n]) => n.toLowerCase() === lower).map(([, v]) => v);
}

export function headerValue(headers, name) {
  const values = headerValues(headers, name);
  return values.length ? values.join(', ') : undefined;
}

// Reads one request; resolves null when the peer closed between requests.
// `onContinue` is called before the body is read when the client asked for
// "100-continue".
export async function readRequest(reader, { onContinue } = {}) {
  if (!(await reader.waitData())) return null;
  const head = (await reader.until(Buffer.from('\r\n\r\n'), MAX_HEAD)).toString('latin1');
  const lineEnd = head.indexOf('\r\n');
  const requestLine = lineEnd < 0 ? head : head.slice(0, lineEnd);
  const m = /^([!#$%&'*+.^_`|~0-9A-Za-z-]+) (\S+) HTTP\/(\d\.\d)$/.exec(requestLine);
  if (!m) throw new BadRequest(`bad request line: ${requestLine}`);
  const headers = splitHeaderLines(lineEnd < 0 ? '' : head.slice(lineEnd + 2));
  const req = { method: m[1], target: m[2], httpVersion: m[3], headers };

  const te = headerValue(headers, 'transfer-encoding');
  const cl = headerValue(headers, 'content-length');
  if (te !== undefined && /(^|,)\s*chunked\s*$/i.test(te)) {
    req.framing = 'chunked';
  } else if (cl !== undefined) {
    if (!/^\d+$/.test(cl)) throw new BadRequest(`bad content-length: ${cl}`);
    req.framing = 'content-length';
  } else {
    req.framing = 'none';
  }
  if (req.framing !== 'none' && /100-continue/i.test(headerValue(headers, 'expect') ?? '')) {
    await onContinue?.();
  }

  if (req.framing === 'content-length') {
    req.body = await reader.exact(Number(cl));
  } else if (req.framing === 'chunked') {
    const parts = [];
    req.chunkSizes = [];
    for (;;) {
      const sizeLine = (await reader.until(Buffer.from('\r\n'), 4096)).toString('latin1');
      const size = parseInt(sizeLine.split(';')[0].trim(), 16);
      if (!Number.isFinite(size)) throw new BadRequest(`bad chunk size: ${sizeLine}`);
      if (size === 0) break;
      req.chunkSizes.push(size);
      parts.push(await reader.exact(size));
      await reader.exact(2);
    }
    // Trailer fields, up to the blank line.
    const trailers = [];
    for (;;) {
      const line = (await reader.until(Buffer.from('\r\n'), MAX_HEAD)).toString('latin1');
      if (line === '') break;
      trailers.push(...splitHeaderLines(line));
    }
    if (trailers.length) req.trailers = trailers;
    req.body = Buffer.concat(parts);
  } else {
    req.body = Buffer.alloc(0);
  }
  return req;
}

export function wantsClose(req) {
  const conn = (headerValue(req.headers, 'connection') ?? '').toLowerCase();
  if (req.httpVersion === '1.0') return !/keep-alive/.test(conn);
  return /(^|,)\s*close\s*(,|$)/.test(conn);
}

export function statusLine(status, reason) {
  return `HTTP/1.1 ${status} ${reason ?? STATUS_CODES[status] ?? 'Status'}\r\n`;
}

export function headBytes(status, reason, headers) {
  let s = statusLine(status, reason);
  for (const [n, v] of headers) s += `${n}: ${v}\r\n`;
  return Buffer.from(s + '\r\n', 'latin1');
}

export function chunk(data) {
  if (!data.length) return Buffer.alloc(0);
  return Buffer.concat([Buffer.from(data.length.toString(16) + '\r\n'), data, Buffer.from('\r\n')]);
}

export const LAST_CHUNK = Buffer.from('0\r\n\r\n');

// Writes and resolves once the bytes left this side (or the socket died).
export function write(socket, data) {
  return new Promise((resolve) => {
    if (socket.destroyed || !socket.writable) return resolve(false);
    socket.write(data, (err) => resolve(!err));
  });
}
