// The stand-in service: HTTPS on loopback, answering from scripts queued by
// tests, from the in-memory API (when one is attached), or with an echo of the
// request; plus a control server for tests.
import net from 'node:net';
import tls from 'node:tls';
import { ensureCa, makeLeaf } from './certs.mjs';
import { Reader, readRequest, wantsClose, write, BadRequest, headBytes } from './http1.mjs';
import { sendAnswer, sleep, headerList } from './answer.mjs';
import { StreamHub } from './streams.mjs';
import { startControl } from './control.mjs';
import { freePort, listen, FAIL_MODES } from './ports.mjs';

export { freePort, FAIL_MODES };

const LOG_LIMIT = 10000;

export function isRelayedPath(pathname) {
  return pathname === '/api' || pathname.startsWith('/api/') || pathname === '/_nuvas';
}

function pathOf(target) {
  const q = target.indexOf('?');
  return q < 0 ? target : target.slice(0, q);
}

export class Service {
  constructor({ host, caDir }) {
    this.host = host;
    this.caDir = caDir;
    this.connectionCount = 0;
    this.sockets = new Set();
    this.log = [];
    this.scripts = [];
    this.scriptSeq = 0;
    this.failMode = 'none';
    this.hub = new StreamHub();
    this.api = null;
    this.waiters = new Set();
  }

  async start(port) {
    this.ca = await ensureCa(this.caDir);
    this.leaf = await makeLeaf(this.ca);
    this.secureContext = tls.createSecureContext({ key: this.leaf.key, cert: this.leaf.cert });
    this.server = net.createServer((raw) => this.accept(raw));
    this.port = await listen(this.server, port, this.host);
  }

  async close() {
    this.closing = true;
    await this.hub.endAll().catch(() => {});
    for (const s of this.sockets) s.destroy();
    if (this.server.listening) await new Promise((r) => this.server.close(r));
    await this.leaf?.remove();
  }

  notify() {
    for (const w of [...this.waiters]) w();
    this.hub.notify();
  }

  // Resolves true once `test()` holds, false after `timeoutMs`.
  waitFor(test, timeoutMs = 5000) {
    if (test()) return Promise.resolve(true);
    return new Promise((resolve) => {
      const done = (ok) => {
        clearTimeout(timer);
        this.waiters.delete(check);
        this.hub.waiters.delete(check);
        resolve(ok);
      };
      const check = () => test() && done(true);
      const timer = setTimeout(() => done(false), timeoutMs);
      this.waiters.add(check);
      this.hub.waiters.add(check);
    });
  }

  async setFail(mode, { dropConnections = mode !== 'none' } = {}) {
    if (!FAIL_MODES.includes(mode)) throw new BadRequest(`unknown fail mode ${mode}`);
    this.failMode = mode;
    if (dropConnections) {
      for (const s of this.sockets) s.destroy();
    }
    if (mode === 'refuse' && this.server.listening) {
      await new Promise((r) => this.server.close(r));
    } else if (mode !== 'refuse' && !this.server.listening) {
      await listen(this.server, this.port, this.host);
    }
  }

  track(socket) {
    this.sockets.add(socket);
    socket.once('close', () => this.sockets.delete(socket));
  }

  accept(raw) {
    const id = ++this.connectionCount;
    this.track(raw);
    raw.on('error', () => {});
    // Small answers must not wait for the peer's delayed ACK (about 40 ms per answer otherwise).
    raw.setNoDelay(true);
    if (this.failMode === 'reset') return raw.resetAndDestroy();
    if (this.failMode === 'stall-tcp') return;
    const socket = new tls.TLSSocket(raw, {
      isServer: true,
      secureContext: this.secureContext,
      ALPNProtocols: ['http/1.1'],
    });
    socket.on('error', () => socket.destroy());
    const conn = { id, raw, socket, reader: new Reader(socket) };
    socket.once('secure', () => this.serve(conn).catch(() => socket.destroy()));
  }

  async serve(conn) {
    const { socket } = conn;
    for (;;) {
      let req;
      try {
        req = await readRequest(conn.reader, {
          onContinue: () => write(socket, Buffer.from('HTTP/1.1 100 Continue\r\n\r\n')),
        });
      } catch (err) {
        if (err instanceof BadRequest) {
          await write(socket, headBytes(400, undefined, [['Content-Length', '0'], ['Connection', 'close']]));
        }
        socket.destroy();
        return;
      }
      if (req === null) {
        socket.end();
        return;
      }
      const outcome = await this.dispatch(conn, req);
      if (outcome === 'keep-alive' && !wantsClose(req)) continue;
      if (outcome === 'keep-alive' || outcome === 'close') socket.end();
      return;
    }
  }

  record(conn, req) {
    return {
      seq: this.log.length + 1,
      connection: conn.id,
      method: req.method,
      target: req.target,
      httpVersion: req.httpVersion,
      headers: req.headers,
      body: req.body.toString('base64'),
      bodyLength: req.body.length,
      framing: req.framing,
      ...(req.chunkSizes ? { chunkSizes: req.chunkSizes } : {}),
      ...(req.trailers ? { trailers: req.trailers } : {}),
    };
  }

  takeScript(method, path, target) {
    const at = this.scripts.findIndex((s) => {
      if (s.method && s.method.toUpperCase() !== method) return false;
      if (s.target !== undefined) return s.target === target;
      if (s.prefix !== undefined) return path.startsWith(s.prefix);
      return s.path === path;
    });
    if (at < 0) return null;
    const s = this.scripts[at];
    s.used += 1;
    if (!s.persist && s.used >= (s.times ?? 1)) this.scripts.splice(at, 1);
    return s;
  }

  addScripts(list) {
    const ids = [];
    for (const s of list) {
      if (s.path === undefined && s.prefix === undefined && s.target === undefined) {
        throw new BadRequest('a script needs "path", "prefix" or "target"');
      }
      const id = ++this.scriptSeq;
      const script = { ...s, id, used: 0 };
      // Shorthands for service failures: an ApiError body and a Retry-After.
      if (s.apiError) script.json = { namespace: 'api', propagate: true, ...s.apiError };
      if (s.retryAfter !== undefined) {
        script.headers = [...headerList(s.headers), ['Retry-After', String(s.retryAfter)]];
      }
      this.scripts.push(script);
      ids.push(id);
    }
    return ids;
  }

  async dispatch(conn, req) {
    const path = pathOf(req.target);
    const record = this.record(conn, req);
    const entry = { ...record, time: Date.now(), answeredBy: null };
    this.log.push(entry);
    if (this.log.length > LOG_LIMIT) this.log.shift();
    this.notify();

    if (this.failMode === 'stall-tls') {
      entry.answeredBy = 'stall';
      return 'stalled';
    }

    let script = this.takeScript(req.method, path, req.target);
    if (script?.pass) {
      // A pass-through script only delays (or fails) the answer that follows.
      if (script.delayMs) await sleep(script.delayMs);
      script = null;
    }
    if (script?.stream !== undefined) {
      const opts = typeof script.stream === 'string' ? { name: script.stream } : script.stream;
      entry.answeredBy = 'stream';
      await this.hub.open(conn, req, opts.name, opts);
      return 'closed';
    }
    if (script) {
      entry.answeredBy = 'script';
      entry.script = script.id;
      entry.status = script.status ?? 200;
      return sendAnswer(conn, req, script);
    }

    const streamName = /^\/api\/streams\/([^/]+)$/.exec(path)?.[1];
    if (streamName && req.method === 'GET') {
      const q = new URLSearchParams(req.target.slice(path.length + 1));
      entry.answeredBy = 'stream';
      await this.hub.open(conn, req, decodeURIComponent(streamName), {
        heartbeatMs: Number(q.get('heartbeatMs')) || undefined,
        retry: q.get('retry') ?? undefined,
      });
      return 'closed';
    }

    if (this.api) {
      const handled = await this.api.handle({ service: this, conn, req, path, entry });
      if (handled) return handled;
    }

    if (isRelayedPath(path)) {
      entry.answeredBy = 'echo';
      entry.status = 200;
      return sendAnswer(conn, req, { json: record });
    }
    entry.answeredBy = 'not-found';
    entry.status = 404;
    return sendAnswer(conn, req, { status: 404, json: { error: 'Not found' } });
  }

  async reset() {
    this.scripts = [];
    this.log = [];
    await this.hub.endAll();
    this.hub.reset();
    await this.setFail('none', { dropConnections: false });
    this.api?.reset();
  }
}

// Starts the service and its control server. `controlPort` 0 (the default)
// picks a free port.
export async function startService({ port = 3443, host = '127.0.0.1', caDir, controlPort = 0, api = true } = {}) {
  if (!caDir) throw new Error('caDir is required');
  const service = new Service({ host, caDir });
  if (api) {
    const { ServiceApi } = await import('../api/index.mjs');
    service.api = new ServiceApi(service);
  }
  await service.start(port);
  const control = await startControl(service, { port: controlPort, host: '127.0.0.1' });
  return {
    port: service.port,
    controlPort: control.port,
    url: `https://${host.includes(':') ? `[${host}]` : host}:${service.port}`,
    controlUrl: `http://127.0.0.1:${control.port}`,
    ca: service.ca.certFile,
    service,
    async close() {
      await control.close();
      await service.close();
    },
  };
}
