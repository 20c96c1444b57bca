import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, rm } from 'node:fs/promises';
import { X509Certificate } from 'node:crypto';
import { execFile } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startService } from '../main.mjs';
import { rawRequest } from '../client.mjs';
import { tempDir } from './helpers.mjs';

const MAIN = fileURLToPath(new URL('../main.mjs', import.meta.url));

test('certificates', async (t) => {
  const dir = await tempDir();
  t.after(() => rm(dir, { recursive: true, force: true }));
  const caDir = path.join(dir, 'ca');

  await t.test('a second start with the same directory reuses the CA', async () => {
    const first = await startService({ port: 0, caDir });
    const caBefore = await readFile(path.join(caDir, 'ca.pem'), 'utf8');
    const keyBefore = await readFile(path.join(caDir, 'ca.key'), 'utf8');
    await first.close();
    const second = await startService({ port: 0, caDir });
    try {
      assert.equal(await readFile(path.join(caDir, 'ca.pem'), 'utf8'), caBefore);
      assert.equal(await readFile(path.join(caDir, 'ca.key'), 'utf8'), keyBefore);
      // The reused CA still verifies the new process's leaf.
      const res = await rawRequest(second.port, caBefore, 'GET', '/api/x');
      assert.equal(res.status, 200);
    } finally {
      await second.close();
    }
  });

  await t.test('parallel starts on a fresh directory end with one CA that verifies every leaf', async () => {
    const fresh = path.join(dir, 'parallel');
    const services = await Promise.all([1, 2, 3, 4].map(() => startService({ port: 0, caDir: fresh })));
    try {
      const ca = await readFile(path.join(fresh, 'ca.pem'), 'utf8');
      for (const s of services) {
        assert.equal((await rawRequest(s.port, ca, 'GET', '/api')).status, 200);
      }
    } finally {
      await Promise.all(services.map((s) => s.close()));
    }
  });

  await t.test('the leaf names loopback and localhost and is no CA', async () => {
    const s = await startService({ port: 0, caDir });
    try {
      const leaf = new X509Certificate(s.service.leaf.cert);
      const ca = new X509Certificate(await readFile(s.ca));
      assert.equal(leaf.checkIP('127.0.0.1'), '127.0.0.1');
      assert.equal(leaf.checkIP('::1'), '::1');
      assert.equal(leaf.checkHost('localhost'), 'localhost');
      assert.equal(leaf.ca, false);
      assert.equal(ca.ca, true);
      assert.ok(leaf.verify(ca.publicKey));
    } finally {
      await s.close();
    }
  });

  await t.test('a CA file that does not match its key is refused', async () => {
    const other = path.join(dir, 'other');
    const s = await startService({ port: 0, caDir: other });
    await s.close();
    const { copyFile } = await import('node:fs/promises');
    await copyFile(path.join(caDir, 'ca.pem'), path.join(other, 'ca.pem'));
    await assert.rejects(startService({ port: 0, caDir: other }), /does not belong/);
  });
});

test('the command line prints one ready line and stops on SIGTERM', async (t) => {
  const dir = await tempDir();
  t.after(() => rm(dir, { recursive: true, force: true }));
  const caDir = path.join(dir, 'ca');
  const child = execFile(process.execPath, [MAIN, '--port', '0', '--host', '127.0.0.1', '--ca-dir', caDir]);
  const exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
  t.after(() => child.kill('SIGKILL'));
  const line = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(out.slice(0, out.indexOf('\n')));
    });
    child.once('exit', () => reject(new Error('exited before ready')));
  });
  const ready = JSON.parse(line);
  assert.equal(ready.ready, true);
  assert.equal(ready.ca, path.join(caDir, 'ca.pem'));
  assert.ok(ready.port > 0 && ready.controlPort > 0);
  const health = await (await fetch(`http://127.0.0.1:${ready.controlPort}/health`)).json();
  assert.equal(health.port, ready.port);
  assert.equal((await rawRequest(ready.port, path.join(caDir, 'ca.pem'), 'GET', '/api')).status, 200);
  child.kill('SIGTERM');
  assert.equal(await exited, 0);
});

test('the command line refuses bad arguments', async () => {
  for (const args of [['--port', '1'], ['--ca-dir', '/tmp/x', '--port', 'abc'], ['--ca-dir', '/tmp/x', '--bogus']]) {
    const code = await new Promise((resolve) => execFile(process.execPath, [MAIN, ...args]).once('exit', resolve));
    assert.equal(code, 2, args.join(' '));
  }
});
