// The control API: plain HTTP with JSON in and out, on loopback only.
import http from 'node:http';
import { freePort, FAIL_MODES } from './ports.mjs';
import { BadRequest } from './http1.mjs';

class HttpError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

async function readJson(req) {
  const parts = [];
  for await (const p of req) parts.push(p);
  const text = Buffer.concat(parts).toString('utf8');
  if (!text.trim()) return {};
  try {
    return JSON.parse(text);
  } catch {
    throw new HttpError(400, 'body is not JSON');
  }
}

const asList = (v) => (Array.isArray(v) ? v : [v]);

export function controlRoutes(service) {
  const routes = [
    ['GET', /^\/health$/, () => ({
      ok: true,
      port: service.port,
      failMode: service.failMode,
      connections: service.connectionCount,
    })],
    ['POST', /^\/script$/, async (body) => ({ ids: service.addScripts(asList(body)) })],
    ['GET', /^\/scripts$/, () => ({ scripts: service.scripts })],
    ['DELETE', /^\/scripts$/, () => {
      service.scripts = [];
      return { ok: true };
    }],
    ['POST', /^\/events\/([^/]+)$/, async (body, [name]) => {
      if (body && !Array.isArray(body) && body.end) return { ended: await service.hub.end(name) };
      return { delivered: await service.hub.push(name, asList(body)) };
    }],
    ['GET', /^\/streams$/, () => ({ streams: service.hub.summary() })],
    ['POST', /^\/fail$/, async (body) => {
      const mode = body.mode ?? 'none';
      if (!FAIL_MODES.includes(mode)) throw new HttpError(400, `mode must be one of ${FAIL_MODES.join(', ')}`);
      await service.setFail(mode, body.dropConnections === undefined ? {} : { dropConnections: body.dropConnections });
      return { ok: true, mode };
    }],
    ['GET', /^\/free-port$/, async () => ({ port: await freePort(service.host) })],
    ['GET', /^\/log$/, (_body, _m, query) => {
      const since = Number(query.get('since') ?? 0);
      return { requests: service.log.filter((e) => e.seq > since) };
    }],
    ['GET', /^\/wait$/, async (_body, _m, query) => {
      const timeoutMs = Math.min(Number(query.get('timeoutMs') ?? 5000), 60000);
      const tests = [];
      if (query.has('requests')) {
        const n = Number(query.get('requests'));
        tests.push(() => service.log.length >= n);
      }
      if (query.has('stream')) {
        const name = query.get('stream');
        const n = Number(query.get('clients') ?? 1);
        tests.push(() => service.hub.clients(name) >= n);
      }
      const ok = await service.waitFor(() => tests.every((t) => t()), timeoutMs);
      if (!ok) throw new HttpError(408, 'condition not met in time');
      return { ok: true };
    }],
    ['POST', /^\/reset$/, async () => {
      await service.reset();
      return { ok: true };
    }],
  ];
  return routes;
}

export async function startControl(service, { port, host }) {
  const routes = controlRoutes(service);
  const extra = service.api?.controlRoutes() ?? [];
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, 'http://control');
    let status = 200;
    let out;
    try {
      const body = await readJson(req);
      const route = [...routes, ...extra].find(([m, re]) => m === req.method && re.test(url.pathname));
      if (!route) throw new HttpError(404, `no control route ${req.method} ${url.pathname}`);
      const match = route[1].exec(url.pathname).slice(1).map(decodeURIComponent);
      out = await route[2](body, match, url.searchParams);
    } catch (err) {
      status = err.status ?? (err instanceof BadRequest ? 400 : 500);
      out = { error: err.message };
    }
    const text = JSON.stringify(out ?? {});
    res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': Buffer.byteLength(text) });
    res.end(text);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolve);
  });
  return {
    port: server.address().port,
    close: () => new Promise((r) => {
      server.closeAllConnections();
      server.close(r);
    }),
  };
}
