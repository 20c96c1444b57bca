import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import https from 'node:https';
import { readFileSync } from 'node:fs';
import { startService } from '../main.mjs';
import { Control } from '../client.mjs';

export async function tempDir() {
  return mkdtemp(path.join(os.tmpdir(), 'quib-service-test-'));
}

// Starts a service on free ports with a fresh CA directory; `t.after` stops it.
export async function withService(t, opts = {}) {
  const dir = opts.caDir ? null : await tempDir();
  const running = await startService({ port: 0, caDir: opts.caDir ?? path.join(dir, 'ca'), ...opts });
  t.after(async () => {
    await running.close();
    if (dir) await rm(dir, { recursive: true, force: true });
  });
  const caPem = readFileSync(running.ca);
  return {
    ...running,
    caPem,
    control: new Control(running.controlPort),
    agent: new https.Agent({ ca: caPem, keepAlive: false }),
  };
}

// Opens an event stream with node:https and collects its text; `until(text)`
// resolves once the collected text satisfies the predicate (bounded).
export function openStream(svc, target, headers = {}) {
  let text = '';
  let res;
  const listeners = new Set();
  const req = https.get({ host: '127.0.0.1', port: svc.port, path: target, ca: svc.caPem, headers, agent: false });
  const opened = new Promise((resolve, reject) => {
    req.once('response', (r) => {
      res = r;
      r.setEncoding('utf8');
      r.on('data', (d) => {
        text += d;
        for (const l of [...listeners]) l();
      });
      r.on('error', () => {});
      resolve(r);
    });
    req.once('error', reject);
  });
  return {
    opened,
    get text() { return text; },
    get response() { return res; },
    until(pred, timeoutMs = 5000) {
      return new Promise((resolve, reject) => {
        const check = () => {
          if (pred(text)) {
            clearTimeout(timer);
            listeners.delete(check);
            resolve(text);
          }
        };
        const timer = setTimeout(() => {
          listeners.delete(check);
          reject(new Error(`stream text never matched; got ${JSON.stringify(text)}`));
        }, timeoutMs);
        listeners.add(check);
        check();
      });
    },
    close() { req.destroy(); },
  };
}

// JSON request over HTTPS with the service's CA; answers {status, headers, body}.
export function request(svc, method, target, { headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const data = body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body);
    const req = https.request({
      host: '127.0.0.1', port: svc.port, method, path: target, ca: svc.caPem, agent: false,
      headers: { ...(data !== undefined ? { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(data) } : {}), ...headers },
    }, (res) => {
      const parts = [];
      res.on('data', (d) => parts.push(d));
      res.on('end', () => {
        const text = Buffer.concat(parts).toString('utf8');
        let json;
        try { json = text ? JSON.parse(text) : undefined; } catch { json = undefined; }
        resolve({ status: res.statusCode, headers: res.headers, rawHeaders: res.rawHeaders, text, json });
      });
      res.on('error', reject);
    });
    req.on('error', reject);
    req.end(data);
  });
}
