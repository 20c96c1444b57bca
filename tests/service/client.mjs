// Helpers for tests that drive the stand-in service: a control client and a
// raw HTTPS/1.1 client that shows answers exactly as sent (interim 1xx heads,
// header order, framing), which regular clients hide or refuse.
import tls from 'node:tls';
import { readFileSync } from 'node:fs';
import { Reader, headerValue } from './lib/http1.mjs';

export class Control {
  constructor(controlPort) {
    this.base = `http://127.0.0.1:${controlPort}`;
  }

  async call(method, path, body) {
    const res = await fetch(this.base + path, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const out = await res.json();
    if (!res.ok) throw new Error(`control ${method} ${path}: ${res.status} ${out.error ?? ''}`);
    return out;
  }

  script(s) { return this.call('POST', '/script', s); }
  push(stream, events) { return this.call('POST', `/events/${encodeURIComponent(stream)}`, events); }
  endStream(stream) { return this.call('POST', `/events/${encodeURIComponent(stream)}`, { end: true }); }
  fail(mode, extra = {}) { return this.call('POST', '/fail', { mode, ...extra }); }
  reset() { return this.call('POST', '/reset', {}); }
  async log(since = 0) { return (await this.call('GET', `/log?since=${since}`)).requests; }
  freePort() { return this.call('GET', '/free-port').then((r) => r.port); }
  waitForStream(stream, clients = 1, timeoutMs = 5000) {
    return this.call('GET', `/wait?stream=${encodeURIComponent(stream)}&clients=${clients}&timeoutMs=${timeoutMs}`);
  }
  waitForRequests(n, timeoutMs = 5000) {
    return this.call('GET', `/wait?requests=${n}&timeoutMs=${timeoutMs}`);
  }
}

// A raw response: { status, reason, headers: [[n, v]], interim: [{status, headers}], body: Buffer, framing }.
export async function readResponse(reader, { method = 'GET' } = {}) {
  const interim = [];
  for (;;) {
    const head = (await reader.until(Buffer.from('\r\n\r\n'), 65536)).toString('latin1');
    const [line, ...rest] = head.split('\r\n');
    const m = /^HTTP\/(\d\.\d) (\d{3}) ?(.*)$/.exec(line);
    if (!m) throw new Error(`bad status line ${line}`);
    const headers = rest.filter(Boolean).map((l) => {
      const c = l.indexOf(':');
      return [l.slice(0, c), l.slice(c + 1).trim()];
    });
    const status = Number(m[2]);
    if (status >= 100 && status < 200) {
      interim.push({ status, headers });
      continue;
    }
    const res = { httpVersion: m[1], status, reason: m[3], headers, interim };
    const te = headerValue(headers, 'transfer-encoding');
    const cl = headerValue(headers, 'content-length');
    if (method === 'HEAD' || status === 204 || status === 304) {
      res.framing = 'none';
      res.body = Buffer.alloc(0);
    } else if (te && /chunked/i.test(te)) {
      res.framing = 'chunked';
      const parts = [];
      for (;;) {
        const size = parseInt((await reader.until(Buffer.from('\r\n'), 4096)).toString(), 16);
        if (size === 0) {
          await reader.until(Buffer.from('\r\n'), 65536);
          break;
        }
        parts.push(await reader.exact(size));
        await reader.exact(2);
      }
      res.body = Buffer.concat(parts);
    } else if (cl !== undefined) {
      res.framing = 'content-length';
      res.body = await reader.exact(Number(cl));
    } else {
      res.framing = 'close';
      const parts = [];
      try {
        for (;;) {
          await reader.more();
        }
      } catch {
        parts.push(reader.take(reader.length));
      }
      res.body = Buffer.concat(parts);
    }
    res.header = (name) => headerValue(headers, name);
    res.text = () => res.body.toString('utf8');
    res.json = () => JSON.parse(res.body.toString('utf8'));
    return res;
  }
}

// One TLS connection to the service that can send several raw requests in turn.
export class RawConnection {
  static async open(port, { ca, host = '127.0.0.1', servername } = {}) {
    const socket = tls.connect({
      host,
      port,
      ca: typeof ca === 'string' && !ca.includes('BEGIN') ? readFileSync(ca) : ca,
      servername: servername ?? (host.match(/^[\d.]+$|:/) ? undefined : host),
      ALPNProtocols: ['http/1.1'],
    });
    await new Promise((resolve, reject) => {
      socket.once('secureConnect', resolve);
      socket.once('error', reject);
    });
    socket.on('error', () => {});
    return new RawConnection(socket);
  }

  constructor(socket) {
    this.socket = socket;
    this.reader = new Reader(socket);
  }

  send(bytes) {
    this.socket.write(bytes);
  }

  // Sends a request built from parts; `headers` as [[n, v]]. A Content-Length
  // is added for a body unless the headers already frame it.
  async request(method, target, { headers = [], body, raw } = {}) {
    const list = [['Host', 'localhost'], ...headers];
    const hasFraming = list.some(([n]) => /^(content-length|transfer-encoding)$/i.test(n));
    const data = body === undefined ? null : Buffer.from(body);
    if (data && !hasFraming) list.push(['Content-Length', String(data.length)]);
    let head = `${method} ${target} HTTP/1.1\r\n`;
    for (const [n, v] of list) head += `${n}: ${v}\r\n`;
    this.send(Buffer.concat([Buffer.from(head + '\r\n', 'latin1'), raw ?? data ?? Buffer.alloc(0)]));
    return readResponse(this.reader, { method });
  }

  close() {
    this.socket.destroy();
  }

  get closed() {
    return this.reader.ended;
  }
}

export async function rawRequest(port, ca, method, target, opts = {}) {
  const c = await RawConnection.open(port, { ca });
  try {
    return await c.request(method, target, opts);
  } finally {
    c.close();
  }
}
