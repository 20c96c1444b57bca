// The pages' service clients (src/shared/api) against the real program and the stand-in service: calls go to
// the page's origin, through the program's relay on 127.0.0.1:3018, to the stand-in at
// https://127.0.0.1:3443, all inside one sandbox (tests/e2e/lib). What the clients get back is what a
// page gets: records checked against their schemas, and room events in the order the service sent.
import { afterAll, beforeAll, describe, expect, it, onTestFailed, vi } from 'vitest';
// @ts-expect-error: the end-to-end library is plain JavaScript
import { Sandbox } from '../../tests/e2e/lib/sandbox.mjs';
// @ts-expect-error: as above
import { startService } from '../../tests/e2e/lib/service.mjs';
// @ts-expect-error: as above
import { PORT, waitForServer } from '../../tests/e2e/lib/quib.mjs';
// @ts-expect-error: as above
import { missingProgram } from '../../tests/e2e/lib/paths.mjs';
// @ts-expect-error: as above
import { waitFor } from '../../tests/e2e/lib/wait.mjs';
import type { Result } from '../src/shared/api/errors';
import { pageFetch, PAGE_ORIGIN, type PageFetch } from './page-fetch';

type Service = typeof import('../src/shared/api/service');
type StreamItem = Result<{ type: string; data: unknown }>;
interface LogEntry {
  method: string;
  target: string;
  headers: [string, string][];
  answeredBy: string;
}
interface Control {
  call(method: string, target: string, body?: unknown): Promise<any>;
  script(scripts: unknown): Promise<unknown>;
  push(stream: string, events: unknown): Promise<any>;
  seedRoom(room: unknown): Promise<any>;
  log(since?: number): Promise<LogEntry[]>;
  waitForStream(stream: string, clients?: number, timeoutMs?: number): Promise<unknown>;
}

const skip = missingProgram() as string | undefined;

let sb: any;
let control: Control;
let page: PageFetch;
let service: Service;
let failed = false;

const header = (entry: LogEntry, name: string) =>
  entry.headers.filter(([n]) => n.toLowerCase() === name).map(([, value]) => value);

/** The stand-in's log entries of one request target. */
const logged = async (target: string) => (await control.log()).filter((entry) => entry.target === target);

const item = (id: string, fields: Record<string, unknown> = {}) => ({
  id,
  sourceType: 'youtube',
  sourceId: `src-${id}`,
  title: `Song ${id}`,
  thumbnailUrl: `https://img.example/${id}.jpg`,
  duration: 180,
  addedAt: '2026-01-02T03:04:05.000Z',
  ...fields,
});

/** A room stream opened the way the room page opens it, with everything it delivers kept in order. */
function openRoomStream(roomId: string) {
  const items: StreamItem[] = [];
  const [error, close] = service.roomStreamClient.sse(
    '/rooms/{id}/events',
    { id: roomId },
    (event) => {
      items.push(event);
    },
    { errorConnect: true, errorUnknownType: true },
  );
  expect(error).toBeNull();
  const events = () => items.flatMap(([e, value]) => (e ? [] : [value]));
  const errors = () => items.flatMap(([e]) => (e ? [e] : []));
  const until = (what: string, probe: () => unknown, timeoutMs = 10_000) =>
    waitFor(
      () => {
        if (errors().length)
          throw new Error(
            `the stream reported ${errors()
              .map((e) => e.message)
              .join(', ')}`,
          );
        return probe();
      },
      { timeoutMs, what },
    ) as Promise<unknown>;
  return { items, events, errors, until, close: close! };
}

describe.skipIf(skip)('service clients through the program', () => {
  beforeAll(async () => {
    sb = await Sandbox.create('web-e2e-api-client');
    try {
      ({ control } = await startService(sb));
      const program = sb.startProgram(['--background']);
      await waitForServer(sb, program);
    } catch (error) {
      failed = true;
      throw error;
    }
    page = await pageFetch(() => sb.connect(PORT));
    // The clients take their base from the page's origin when the module loads.
    vi.stubGlobal('location', new URL(`${PAGE_ORIGIN}/library`));
    vi.stubGlobal('fetch', page.fetch);
    service = await import('../src/shared/api/service');
  });

  afterAll(async () => {
    vi.unstubAllGlobals();
    await page?.close();
    await sb?.close({ keepLogs: failed || process.env.QUIB_E2E_KEEP === '1' });
  });

  const noteFailure = () =>
    onTestFailed(() => {
      failed = true;
    });

  it('gets a seeded room from the version 2 endpoint as a validated Room', async () => {
    noteFailure();
    const seeded = await control.seedRoom({
      id: 'e2e-seeded',
      name: 'Seeded Room',
      mode: 'host',
      roomType: 'WATCH',
      password: 'secret',
      settings: { skipVoteThreshold: 0.75, enabledSources: ['youtube'] },
    });

    const [error, room] = await service.api.v2.get('/rooms/{id}', { id: 'e2e-seeded' });

    expect(error).toBeNull();
    // The caller's own fields come with the answer: a page without a session is a new user.
    expect(room).toEqual({ ...seeded.room, userId: expect.any(String), isAdmin: false });
    expect(room!.settings).toMatchObject({ skipVoteThreshold: 0.75, enabledSources: ['youtube'] });
    const [request, ...more] = await logged('/api/v2/rooms/e2e-seeded');
    expect(more).toHaveLength(0);
    expect(request!.method).toBe('GET');
    expect(request!.answeredBy).toBe('api');
    expect(header(request!, 'accept')).toEqual(['application/json']);
  });

  it('fills the defaults of an answer and drops what the schema does not name', async () => {
    noteFailure();
    const { room: seeded } = await control.seedRoom({ id: 'e2e-older', name: 'Older Room' });
    // An older service's answer: an empty mode, no type or generation fields; and fields that the
    // pages do not know, at the top and inside the settings.
    const { roomType: _type, isGenerating: _generating, generationCount: _count, ...older } = seeded;
    await control.script({
      path: '/api/v2/rooms/e2e-older',
      json: { ...older, mode: '', ownerEmail: 'owner@example.com', settings: { ...seeded.settings, beta: true } },
    });

    const [error, room] = await service.api.v2.get('/rooms/{id}', { id: 'e2e-older' });

    expect(error).toBeNull();
    expect(room).toEqual({ ...seeded, mode: 'server', roomType: 'MUSIC', isGenerating: false, generationCount: 0 });
    expect(room).not.toHaveProperty('ownerEmail');
    expect(room!.settings).not.toHaveProperty('beta');
  });

  it('fails an answer without a required field, once, without trying again', async () => {
    noteFailure();
    const { room: seeded } = await control.seedRoom({ id: 'e2e-lacking', name: 'Lacking Room' });
    const { roomGenerationMaxDailyCount: _limit, ...lacking } = seeded;
    await control.script({ path: '/api/v2/rooms/e2e-lacking', json: lacking });

    const [error, room] = await service.api.v2.get('/rooms/{id}', { id: 'e2e-lacking' });

    expect(room).toBeNull();
    expect(error?.message).toBe('error parsing response in get');
    expect(String((error?.cause as Error | undefined)?.message)).toContain('roomGenerationMaxDailyCount');
    expect(await logged('/api/v2/rooms/e2e-lacking')).toHaveLength(1);
  });

  it('tries a call again when the relay cannot reach the service, and gets the room', async () => {
    noteFailure();
    await control.seedRoom({ id: 'e2e-unreachable', name: 'Unreachable Room' });
    const url = `${PAGE_ORIGIN}/api/v2/rooms/e2e-unreachable`;
    const statuses = () => page.requests.filter((r) => r.url === url).map((r) => r.status);
    await control.call('POST', '/fail', { mode: 'refuse' });
    let call: ReturnType<Service['api']['v2']['get']> | undefined;
    try {
      call = service.api.v2.get('/rooms/{id}', { id: 'e2e-unreachable' });
      await waitFor(() => statuses()[0] === 502, { timeoutMs: 10_000, what: 'the relay to answer 502' });
    } finally {
      await control.call('POST', '/fail', { mode: 'none' });
    }

    const [error, room] = await call!;

    expect(error).toBeNull();
    expect(room?.id).toBe('e2e-unreachable');
    // The service's clients wait a second between attempts, so the service is back for a later one.
    expect(statuses().at(-1)).toBe(200);
    expect(
      statuses()
        .slice(0, -1)
        .every((status) => status === 502),
    ).toBe(true);
    expect(await logged('/api/v2/rooms/e2e-unreachable')).toHaveLength(1);
  });

  it('delivers the events pushed on a room stream in order, validated', async () => {
    noteFailure();
    await control.seedRoom({ id: 'e2e-stream', name: 'Stream Room', items: [item('q1')] });
    const stream = openRoomStream('e2e-stream');
    try {
      await stream.until('the stream to open', () => stream.events().some((e) => e.type === 'event_cursor'));
      await control.waitForStream('room:e2e-stream', 1);
      expect(
        stream
          .events()
          .slice(0, 3)
          .map((e) => e.type),
      ).toEqual(['connected', 'playlist_items_snapshot', 'playback_update']);
      expect((stream.events()[1]!.data as { id: string }[]).map((i) => i.id)).toEqual(['q1']);

      const seen = stream.items.length;
      const { delivered } = await control.call('POST', '/state/rooms/e2e-stream/events', [
        { event: 'playlist_item_added', data: item('a1', { voteCount: 0, lyrics: 'la la' }) },
        { event: 'new_host', data: { userId: 'u-host', message: 'A new host took over.' } },
        { event: 'playlist_item_removed', data: { id: 'q1' } },
      ]);
      expect(delivered).toBe(1);

      const pushed = () =>
        stream
          .events()
          .slice(seen)
          .filter((e) => e.type !== 'event_cursor' && e.type !== 'users_update');
      // Waits for the cursor after the last one too.
      await stream.until(
        'the three pushed events',
        () => pushed().length >= 3 && stream.events().at(-1)?.type === 'event_cursor',
      );
      expect(pushed()).toEqual([
        { type: 'playlist_item_added', data: item('a1', { voteCount: 0 }) },
        { type: 'new_host', data: { userId: 'u-host', message: 'A new host took over.' } },
        { type: 'playlist_item_removed', data: { id: 'q1' } },
      ]);
      // Each event is followed by the service's cursor, and the cursors only move forward.
      const after = stream.events().slice(seen);
      const cursors = after.filter((e) => e.type === 'event_cursor').map((e) => Number((e.data as { id: string }).id));
      expect(cursors).toEqual([...cursors].sort((a, b) => a - b));
      expect(new Set(cursors).size).toBe(cursors.length);
      for (const [i, e] of after.entries())
        if (e.type !== 'event_cursor') expect(after[i + 1]?.type).toBe('event_cursor');
      expect(stream.errors()).toEqual([]);
    } finally {
      stream.close();
    }
  });

  it('reports an event that fails its schema in its place, and goes on with the next', async () => {
    noteFailure();
    await control.seedRoom({ id: 'e2e-invalid', name: 'Invalid Room' });
    const stream = openRoomStream('e2e-invalid');
    try {
      await stream.until('the stream to open', () => stream.events().some((e) => e.type === 'event_cursor'));
      await control.waitForStream('room:e2e-invalid', 1);
      const seen = stream.items.length;
      const { title: _title, ...untitled } = item('bad');
      await control.call('POST', '/state/rooms/e2e-invalid/events', [
        { event: 'playlist_item_added', data: item('good1') },
        { event: 'playlist_item_added', data: untitled },
        { event: 'playlist_item_added', data: item('good2') },
      ]);

      const added = () => stream.items.slice(seen).filter(([e, value]) => e || value?.type === 'playlist_item_added');
      await waitFor(() => added().length >= 3, { timeoutMs: 10_000, what: 'the three pushed events' });
      expect(added().map(([e, value]) => e?.message ?? (value?.data as { id: string }).id)).toEqual([
        'good1',
        'error validating response in sse stream',
        'good2',
      ]);
    } finally {
      stream.close();
    }
  });

  it('puts together an event that the service sent in two pieces', async () => {
    noteFailure();
    await control.seedRoom({ id: 'e2e-pieces', name: 'Pieces Room' });
    const stream = openRoomStream('e2e-pieces');
    try {
      await stream.until('the stream to open', () => stream.events().some((e) => e.type === 'event_cursor'));
      await control.waitForStream('room:e2e-pieces', 1);
      // Two writes of the service, each passed on by the relay as it comes: the block is cut inside
      // its data line.
      await control.push('room:e2e-pieces', { raw: 'event: new_host\r\nid: 900\r\ndata: {"userId":"u-cut",' });
      await control.push('room:e2e-pieces', {
        raw: '"message":"in two"}\r\n\r\nevent: new_host\ndata: {"userId":"u-next","message":"whole"}\n\n',
      });

      const hosts = () =>
        stream
          .events()
          .filter((e) => e.type === 'new_host')
          .map((e) => e.data);
      await stream.until('both hosts', () => hosts().length >= 2);
      expect(hosts()).toEqual([
        { userId: 'u-cut', message: 'in two' },
        { userId: 'u-next', message: 'whole' },
      ]);
    } finally {
      stream.close();
    }
  });

  it('reconnects when the service ends the stream, resuming after the last event it had', async () => {
    noteFailure();
    await control.seedRoom({ id: 'e2e-resume', name: 'Resume Room' });
    const stream = openRoomStream('e2e-resume');
    try {
      await stream.until('the stream to open', () => stream.events().some((e) => e.type === 'event_cursor'));
      await control.waitForStream('room:e2e-resume', 1);
      await control.call('POST', '/state/rooms/e2e-resume/events', {
        event: 'new_host',
        data: { userId: 'u1', message: 'first' },
      });
      await stream.until('the first host', () => stream.events().some((e) => e.type === 'new_host'));
      const cursorId = () =>
        (
          stream
            .events()
            .filter((e) => e.type === 'event_cursor')
            .at(-1)!.data as { id: string }
        ).id;
      await stream.until('the cursor after the first host', () => stream.events().at(-1)?.type === 'event_cursor');
      const lastId = cursorId();
      const before = stream.events().length;

      expect((await control.push('room:e2e-resume', { end: true })).ended).toBe(1);
      // Sent while the client waits to reconnect (or just after): either way it must come once.
      await control.call('POST', '/state/rooms/e2e-resume/events', [
        { event: 'new_host', data: { userId: 'u2', message: 'second' } },
        { event: 'new_host', data: { userId: 'u3', message: 'third' } },
      ]);

      const hosts = () =>
        stream
          .events()
          .filter((e) => e.type === 'new_host')
          .map((e) => (e.data as { userId: string }).userId);
      await stream.until('the later hosts', () => hosts().length >= 3, 15_000);
      expect(hosts()).toEqual(['u1', 'u2', 'u3']);
      const resumed = stream.events().slice(before);
      expect(resumed[0]?.type).toBe('connected');
      // A resumed stream sends what was missed, not a new snapshot of the room.
      expect(resumed.map((e) => e.type)).not.toContain('playlist_items_snapshot');

      const connections = await logged('/api/v3/rooms/e2e-resume/events');
      expect(connections).toHaveLength(2);
      expect(header(connections[0]!, 'last-event-id')).toEqual([]);
      expect(header(connections[1]!, 'last-event-id')).toEqual([lastId]);
      expect(header(connections[1]!, 'accept')).toEqual(['text/event-stream']);
    } finally {
      stream.close();
    }
  });

  it('kept every request on the page origin', () => {
    expect(page.requests.length).toBeGreaterThan(0);
    for (const { url } of page.requests) expect(url.startsWith(`${PAGE_ORIGIN}/api/`)).toBe(true);
  });
});
