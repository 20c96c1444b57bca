// The relay through the real program to the stand-in service, both inside the test's namespace.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { withSandbox } from './lib/sandbox.mjs';
import { missingProgram, serviceScript, buildDir } from './lib/paths.mjs';
import { UNREACHABLE_BODY, waitForServer } from './lib/quib.mjs';

const SERVICE_ORIGIN = 'https://127.0.0.1:3443';
const CONTROL_PORT = 3444;
const skip = missingProgram() ?? (fs.existsSync(serviceScript()) ? undefined : 'no stand-in service');

const values = (headers, name) => headers.filter(([n]) => n.toLowerCase() === name).map(([, v]) => v);

async function startService(sb) {
  const service = sb.spawn('service', process.execPath, [serviceScript(), '--port', '3443', '--host', '127.0.0.1',
    '--ca-dir', path.join(buildDir(), 'service-ca'), '--control-port', String(CONTROL_PORT)]);
  await service.waitForOutput(/"ready":true/, { timeoutMs: 30_000 });
  return service;
}

async function serviceLog(sb) {
  const r = await sb.request({ target: '/log', host: `127.0.0.1:${CONTROL_PORT}` }, CONTROL_PORT);
  assert.equal(r.status, 200, `control /log: ${r.status} ${r.body}`);
  return JSON.parse(r.body.toString()).requests;
}

describe('relay to the service', { skip }, () => {
  test('a page request reaches the service as if sent from its own origin', async (t) => {
    await withSandbox(t, async (sb) => {
      await startService(sb);
      const proc = sb.startProgram(['--background']);
      await waitForServer(sb, proc);

      const answer = await sb.request({
        target: '/api/v1/rooms?page=2',
        headers: {
          Origin: 'http://localhost:3018',
          Referer: 'http://localhost:3018/library',
          Cookie: 'session=abc',
          'X-Quib-Test': 'kept',
          'Keep-Alive': 'timeout=5',
          TE: 'trailers',
        },
      });
      assert.notEqual(answer.body.toString(), UNREACHABLE_BODY, 'the relay did not reach the service');

      const entry = (await serviceLog(sb)).find((e) => e.target === '/api/v1/rooms?page=2');
      assert.ok(entry, 'the service saw no request for /api/v1/rooms?page=2');
      assert.equal(entry.method, 'GET');
      assert.deepEqual(values(entry.headers, 'origin'), [SERVICE_ORIGIN]);
      assert.deepEqual(values(entry.headers, 'referer'), [`${SERVICE_ORIGIN}/`]);
      assert.deepEqual(values(entry.headers, 'cookie'), ['session=abc']);
      assert.deepEqual(values(entry.headers, 'x-quib-test'), ['kept']);
      assert.deepEqual(values(entry.headers, 'keep-alive'), []);
      assert.deepEqual(values(entry.headers, 'te'), []);
      assert.deepEqual(values(entry.headers, 'accept'), ['*/*']);
    });
  });
});
