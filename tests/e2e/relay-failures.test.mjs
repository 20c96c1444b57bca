// The relay when the service cannot be reached: nothing listening, a certificate the program does
// not trust, connections reset or refused, a handshake that never comes. Every one of them gives
// the page the same 36-byte 502 answer, and the relay recovers once the service is back.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { withSandbox, step } from './lib/sandbox.mjs';
import { missingProgram } from './lib/paths.mjs';
import { UNREACHABLE_BODY, waitForServer } from './lib/quib.mjs';
import { startService, missingService } from './lib/service.mjs';

const skip = missingProgram() ?? missingService();

function assertUnreachable(r, what) {
  assert.equal(r.status, 502, `${what}: ${r.status} ${r.body.toString().slice(0, 200)}`);
  assert.equal(r.headers['content-type'], 'application/json; charset=utf-8', what);
  assert.equal(r.headers['content-length'], '36', what);
  assert.equal(r.body.length, 36, what);
  assert.equal(r.body.toString(), UNREACHABLE_BODY, what);
  assert.deepEqual(Object.keys(r.headers).filter((h) => !['content-type', 'content-length', 'date', 'connection'].includes(h)), [],
    `${what}: headers of its own`);
}

// The requests a page makes, each answered alike when the service is away.
const requests = [
  { target: '/api/v1/rooms?page=2' },
  { method: 'POST', target: '/api/v1/rooms', body: '{"name":"r"}', headers: { 'Content-Type': 'application/json' } },
  { method: 'HEAD', target: '/api/v2/rooms/abc' },
  { target: '/_nuvas?url=%2Flibrary' },
];

async function expectUnreachable(sb, what) {
  const conn = sb.http();
  try {
    for (const req of requests) {
      const r = await conn.send(req);
      const label = `${what}: ${req.method ?? 'GET'} ${req.target}`;
      if (req.method === 'HEAD') {
        assert.equal(r.status, 502, label);
        assert.equal(r.headers['content-length'], '36', label);
      } else {
        assertUnreachable(r, label);
      }
    }
  } finally {
    conn.close();
  }
}

async function expectServed(sb, what) {
  const r = await sb.request({ target: '/api/v1/echo-me' });
  assert.equal(r.status, 200, `${what}: ${r.status} ${r.body.toString().slice(0, 200)}`);
  assert.equal(JSON.parse(r.body).target, '/api/v1/echo-me', what);
}

describe('relay with the service unreachable', { skip }, () => {
  test('closed port, untrusted certificate, then the trusted service', async (t) => {
    await withSandbox(t, async (sb) => {
      const proc = sb.startProgram(['--background']);
      await waitForServer(sb, proc);

      await step(t, sb, 'nothing listens on the service\'s port: the unreachable answer', () =>
        expectUnreachable(sb, 'closed port'));

      await step(t, sb, 'a service whose certificate comes from another CA: the unreachable answer, no request sent', async () => {
        const { proc: other, control } = await startService(sb, { caDir: path.join(sb.dir, 'other-ca'), label: 'service-other-ca' });
        try {
          await expectUnreachable(sb, 'untrusted certificate');
          assert.deepEqual(await control.log(), [], 'a request went over the untrusted connection');
        } finally {
          await other.stop();
        }
      });

      await step(t, sb, 'the trusted service on the same port is reached', async () => {
        const { proc: service } = await startService(sb);
        try {
          await expectServed(sb, 'trusted service');
        } finally {
          await service.stop();
        }
      });

      await step(t, sb, 'the service gone again: the unreachable answer', () => expectUnreachable(sb, 'service stopped'));
    });
  });

  test('connections reset or refused, and a handshake that never comes', async (t) => {
    await withSandbox(t, async (sb) => {
      const { control } = await startService(sb);
      const proc = sb.startProgram(['--background']);
      await waitForServer(sb, proc);
      // A pooled connection exists before each failure.
      await expectServed(sb, 'before the failures');

      for (const mode of ['reset', 'refuse']) {
        await step(t, sb, `fail mode "${mode}": the unreachable answer, then recovery`, async () => {
          await control.fail(mode);
          await expectUnreachable(sb, mode);
          await control.fail('none');
          await expectServed(sb, `after ${mode}`);
        });
      }

      await step(t, sb, 'a TLS handshake that never comes: the unreachable answer once the 10 s connect time-out passes', async () => {
        await control.fail('stall-tcp');
        const started = Date.now();
        const conn = sb.http();
        const r = await conn.send({ target: '/api/v1/stalled' }, { timeoutMs: 30_000 }).finally(() => conn.close());
        const took = Date.now() - started;
        assertUnreachable(r, 'stalled handshake');
        assert.ok(took >= 9_000 && took < 20_000, `answered after ${took} ms`);
        await control.fail('none');
        await expectServed(sb, 'after the stall');
      });
    });
  });
});
