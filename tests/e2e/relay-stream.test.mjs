// An event stream of the service through the real program: each event reaches the page as soon as
// the service sends it, the stream stays open for a minute, other requests are not held up by it,
// and the service's end of the stream goes when the page leaves. The minute runs beside the other
// test files.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { withSandbox, step } from './lib/sandbox.mjs';
import { missingProgram } from './lib/paths.mjs';
import { waitFor } from './lib/wait.mjs';
import { waitForServer } from './lib/quib.mjs';
import { startService, missingService } from './lib/service.mjs';

const skip = missingProgram() ?? missingService();
const STREAM = 'e2e-live';
const SPACING_MS = 3_000;
const LIFE_MS = 60_000;
const LATENCY_MS = 100;

// The page's end of an event stream: the raw bytes, and when each part arrived.
class StreamReader {
  constructor(socket) {
    this.socket = socket;
    this.text = '';
    this.arrivals = []; // [offset in text, time]
    this.ended = false;
    socket.setEncoding('latin1');
    socket.on('data', (s) => {
      this.arrivals.push([this.text.length, Date.now()]);
      this.text += s;
    });
    socket.on('close', () => { this.ended = true; });
    socket.on('error', () => { this.ended = true; });
  }

  /** When the text `needle` had fully arrived, once it has. */
  arrivedAt(needle) {
    const at = this.text.indexOf(needle);
    if (at < 0) return null;
    const end = at + needle.length;
    return this.arrivals.find(([offset], i) => (this.arrivals[i + 1]?.[0] ?? Infinity) >= end && offset < end)[1];
  }
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

describe('relay of an event stream', { skip }, () => {
  test('events 3 s apart each reach the page at once, for a minute', { timeout: LIFE_MS + 60_000 }, async (t) => {
    await withSandbox(t, async (sb) => {
      const { control } = await startService(sb);
      const proc = sb.startProgram(['--background']);
      await waitForServer(sb, proc);

      const reader = new StreamReader(sb.connect(3018));
      reader.socket.write(`GET /api/streams/${STREAM} HTTP/1.1\r\nHost: localhost:3018\r\nAccept: text/event-stream\r\n\r\n`);
      const openedAt = Date.now();

      await step(t, sb, 'the stream\'s head reaches the page before any event', async () => {
        await waitFor(() => reader.text.includes('\r\n\r\n'), { timeoutMs: 10_000, what: 'the head of the stream' });
        const head = reader.text.slice(0, reader.text.indexOf('\r\n\r\n'));
        assert.match(head, /^HTTP\/1\.1 200 /);
        assert.match(head, /\r\ncontent-type: text\/event-stream; charset=utf-8/i);
        assert.match(head, /\r\ntransfer-encoding: chunked/i);
        await control.waitForStream(STREAM, 1);
      });

      const late = [];
      await step(t, sb, `every event reaches the page within ${LATENCY_MS} ms of being sent`, async () => {
        for (let i = 0; Date.now() - openedAt < LIFE_MS + SPACING_MS; i++) {
          if (i > 0) await pause(SPACING_MS);
          assert.equal(reader.ended, false, `the stream ended after ${Date.now() - openedAt} ms`);
          const data = `{"n":${i},"at":"${'.'.repeat(i)}"}`;
          const sentAt = Date.now();
          const { delivered } = await control.push(STREAM, { event: 'tick', id: String(i), data });
          assert.equal(delivered, 1, `event ${i}: clients of the stream`);
          const arrived = await waitFor(() => reader.arrivedAt(`data: ${data}\n\n`), { timeoutMs: 5_000, intervalMs: 5, what: `event ${i} at the page` });
          const latency = arrived - sentAt;
          if (latency > LATENCY_MS) late.push(`event ${i}: ${latency} ms`);
        }
        assert.deepEqual(late, [], 'events that came late');
        assert.ok(Date.now() - openedAt >= LIFE_MS, 'the stream was watched for a minute');
      });

      await step(t, sb, 'the stream is still open after a minute and other requests are served meanwhile', async () => {
        assert.equal(reader.ended, false, 'the page\'s stream has ended');
        const other = await sb.request({ target: '/api/v1/meanwhile' });
        assert.equal(other.status, 200);
        const { streams } = await control.call('GET', '/streams');
        assert.equal(streams[STREAM]?.clients, 1);
      });

      await step(t, sb, 'when the page leaves, the service\'s end of the stream goes too', async () => {
        reader.socket.destroy();
        await waitFor(async () => (await control.call('GET', '/streams')).streams[STREAM]?.clients === 0,
          { timeoutMs: 10_000, what: 'the service to see the stream closed' });
      });
    });
  });

  test('the end of the service\'s stream ends the page\'s answer cleanly', async (t) => {
    await withSandbox(t, async (sb) => {
      const { control } = await startService(sb);
      const proc = sb.startProgram(['--background']);
      await waitForServer(sb, proc);
      const conn = sb.http();
      try {
        const answer = conn.send({ target: `/api/streams/${STREAM}-end` });
        await control.waitForStream(`${STREAM}-end`, 1);
        await control.push(`${STREAM}-end`, [{ event: 'a', data: 'one' }, { comment: 'note' }, { data: 'two\nlines' }]);
        await control.call('POST', `/events/${STREAM}-end`, { end: true });
        const r = await answer;
        assert.equal(r.status, 200);
        assert.equal(r.body.toString(), 'event: a\ndata: one\n\n: note\n\ndata: two\ndata: lines\n\n');
        const next = await conn.send({ target: '/api/v1/after-stream' });
        assert.equal(next.status, 200, 'the connection is usable after the stream');
      } finally {
        conn.close();
      }
    });
  });
});
