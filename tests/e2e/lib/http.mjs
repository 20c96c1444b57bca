// A raw HTTP/1.1 client on one stream: requests go out byte for byte as written (so a test controls
// the Host header, the method and the target exactly), responses are parsed one after another,
// which shows whether the connection is kept alive.
import { within } from './wait.mjs';

export class HttpConnection {
  constructor(socket) {
    this.socket = socket;
    this.buffer = Buffer.alloc(0);
    this.ended = false;
    this.waiter = null;
    socket.on('data', (chunk) => {
      this.buffer = Buffer.concat([this.buffer, chunk]);
      this.#wake();
    });
    socket.on('end', () => { this.ended = true; this.#wake(); });
    socket.on('close', () => { this.ended = true; this.#wake(); });
    socket.on('error', (err) => { this.error = err; this.ended = true; this.#wake(); });
  }

  #wake() {
    const w = this.waiter;
    this.waiter = null;
    w?.();
  }

  /** Sends one request and waits for its response.
   *  req: { method, target, host, headers: [[name, value]...] | {name: value}, body } */
  async send(req, { timeoutMs = 10_000 } = {}) {
    const method = req.method ?? 'GET';
    const lines = [`${method} ${req.target ?? '/'} HTTP/1.1`];
    if (req.host !== null) lines.push(`Host: ${req.host ?? 'localhost:3018'}`);
    const headers = Array.isArray(req.headers) ? req.headers : Object.entries(req.headers ?? {});
    for (const [k, v] of headers) lines.push(`${k}: ${v}`);
    const body = req.body === undefined ? null : Buffer.from(req.body);
    if (body && !headers.some(([k]) => /^content-length$/i.test(k))) lines.push(`Content-Length: ${body.length}`);
    const head = Buffer.from(lines.join('\r\n') + '\r\n\r\n', 'latin1');
    return this.sendRaw(body ? Buffer.concat([head, body]) : head, { head: method === 'HEAD', timeoutMs });
  }

  /** Sends bytes as they are and waits for the next response. */
  async sendRaw(bytes, { head = false, timeoutMs = 10_000 } = {}) {
    if (this.ended) throw new Error('connection already closed');
    this.socket.write(bytes);
    return within(this.#next(head), timeoutMs, 'HTTP response');
  }

  async #next(head) {
    for (;;) {
      const parsed = parseResponse(this.buffer, { head, ended: this.ended });
      if (parsed) {
        this.buffer = this.buffer.subarray(parsed.consumed);
        if (parsed.response.status >= 100 && parsed.response.status < 200) continue;
        return parsed.response;
      }
      if (this.ended) {
        if (this.buffer.length === 0) return { closed: true, status: 0, headers: {}, body: Buffer.alloc(0) };
        throw new Error(`connection closed in the middle of a response: ${JSON.stringify(this.buffer.toString('latin1').slice(0, 300))}`);
      }
      await new Promise((resolve) => { this.waiter = resolve; });
    }
  }

  /** Resolves true once the server has closed the connection, false if it is still open after timeoutMs. */
  async closedByServer(timeoutMs) {
    const deadline = Date.now() + timeoutMs;
    while (!this.ended && Date.now() < deadline) {
      await Promise.race([
        new Promise((resolve) => { this.waiter = resolve; }),
        new Promise((resolve) => setTimeout(resolve, Math.max(1, deadline - Date.now()))),
      ]);
    }
    return this.ended;
  }

  close() {
    this.socket.destroy();
  }
}

/** Parses one response from the front of buf; null if it is not complete yet. */
export function parseResponse(buf, { head = false, ended = false } = {}) {
  const end = buf.indexOf('\r\n\r\n');
  if (end < 0) return null;
  const lines = buf.subarray(0, end).toString('latin1').split('\r\n');
  const m = /^HTTP\/(\d\.\d) (\d{3})(?: (.*))?$/.exec(lines[0]);
  if (!m) throw new Error(`not an HTTP response: ${JSON.stringify(lines[0])}`);
  const headers = {};
  const rawHeaders = [];
  for (const line of lines.slice(1)) {
    const i = line.indexOf(':');
    const name = line.slice(0, i).trim().toLowerCase();
    const value = line.slice(i + 1).trim();
    rawHeaders.push([line.slice(0, i), value]);
    headers[name] = name in headers ? `${headers[name]}, ${value}` : value;
  }
  const status = Number(m[2]);
  const response = { version: m[1], status, reason: m[3] ?? '', headers, rawHeaders, body: Buffer.alloc(0) };
  let offset = end + 4;
  if (head || status === 204 || status === 304 || (status >= 100 && status < 200)) {
    return { response, consumed: offset };
  }
  if (/chunked/i.test(headers['transfer-encoding'] ?? '')) {
    const parts = [];
    for (;;) {
      const lineEnd = buf.indexOf('\r\n', offset);
      if (lineEnd < 0) return null;
      const size = parseInt(buf.subarray(offset, lineEnd).toString('latin1'), 16);
      offset = lineEnd + 2;
      if (size === 0) {
        const trailerEnd = buf.indexOf('\r\n', offset);
        if (trailerEnd < 0) return null;
        // trailers are not used by the program; skip to the blank line
        let p = offset;
        for (;;) {
          const e = buf.indexOf('\r\n', p);
          if (e < 0) return null;
          if (e === p) { offset = e + 2; break; }
          p = e + 2;
        }
        response.body = Buffer.concat(parts);
        return { response, consumed: offset };
      }
      if (buf.length < offset + size + 2) return null;
      parts.push(buf.subarray(offset, offset + size));
      offset += size + 2;
    }
  }
  if ('content-length' in headers) {
    const length = Number(headers['content-length']);
    if (buf.length < offset + length) return null;
    response.body = buf.subarray(offset, offset + length);
    return { response, consumed: offset + length };
  }
  // Neither framing: the body runs to the end of the connection.
  if (!ended) return null;
  response.body = buf.subarray(offset);
  return { response, consumed: buf.length };
}
