import * as v from 'valibot';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mockFetch, pushStream, status } from '../../test/fetch';
import { createClient } from './client';
import type { Result } from './errors';
import { BlockSplitter, parseBlock } from './sse';

describe('event-stream blocks', () => {
  it.each([
    ['a typed event', 'event: message\ndata: {"a":1}', { type: 'message', data: '{"a":1}' }],
    ['two data lines', 'data: one\ndata:  two ', { type: 'message', data: 'one\ntwo' }],
    ['an id alone', 'id: 42', { type: 'message', id: '42' }],
    ['an empty event name', 'event:\ndata: x', { type: 'message', data: 'x' }],
    ['a retry', 'retry: 2500\ndata: x', { type: 'message', retry: 2500, data: 'x' }],
    ['an unusable retry', 'retry: -1\nretry: soon\ndata: x', { type: 'message', data: 'x' }],
    ['a comment and unknown field', ': ping\nfoo: bar\ndata: x', { type: 'message', data: 'x' }],
    ['CRLF lines', 'event: a\r\nid: 7\r\ndata: x', { type: 'a', id: '7', data: 'x' }],
  ])('reads %s', (_label, block, expected) => {
    expect(parseBlock(block)).toEqual(expected);
  });

  it('splits at every form of blank line and keeps the unfinished tail', () => {
    const splitter = new BlockSplitter();
    expect(splitter.push('data: 1\n\ndata: 2\r\n\r\ndata: 3\r\n\ndata: 4\n\r\ndata: 5')).toEqual([
      'data: 1',
      'data: 2',
      'data: 3',
      'data: 4',
    ]);
    expect(splitter.push('5\n')).toEqual([]);
    expect(splitter.flush()).toEqual(['data: 55']);
  });
});

describe('event stream', () => {
  const table = {
    '/rooms/{id}/events': {
      sse: {
        events: {
          users_update: v.number(),
          note: v.object({ text: v.string() }),
        },
      },
    },
  };

  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function open(options: Parameters<ReturnType<typeof createClient<typeof table>>['sse']>[3] = {}) {
    const client = createClient(table, { baseUrl: 'http://test/api/v3', headers: { 'X-Custom': 'c' } });
    const events: Result<{ type: string; data: unknown }>[] = [];
    const [error, close] = client.sse('/rooms/{id}/events', { id: 'r1' }, (event) => void events.push(event), options);
    if (error) throw error;
    return { events, close };
  }

  const until = async (condition: () => boolean) => {
    for (let i = 0; i < 100 && !condition(); i++) await vi.advanceTimersByTimeAsync(10);
    expect(condition()).toBe(true);
  };

  it('delivers events split anywhere across chunks, validated, in order', async () => {
    const stream = pushStream();
    const { requests } = mockFetch(() => stream.response());
    const { events, close } = open();
    await until(() => requests.length === 1);
    stream.push('event: users_update\nda');
    stream.push('ta: 3\n\nevent: note\ndata: {"text":"a",\ndata: "extra":1}\n\n');
    await until(() => events.length === 2);
    expect(events).toEqual([
      [null, { type: 'users_update', data: 3 }],
      [null, { type: 'note', data: { text: 'a' } }],
    ]);
    expect(requests[0]?.url).toBe('http://test/api/v3/rooms/r1/events');
    expect(requests[0]?.headers).toMatchObject({
      accept: 'text/event-stream',
      connection: 'keep-alive',
      'x-custom': 'c',
    });
    expect(requests[0]?.headers).not.toHaveProperty('last-event-id');
    // A stored stream would keep every byte of the session in the browser's HTTP cache.
    expect(requests[0]?.init.cache).toBe('no-store');
    close();
  });

  it('drops unknown types, reports them when asked, and reports failed validation', async () => {
    const stream = pushStream();
    mockFetch(() => stream.response());
    const { events, close } = open({ errorUnknownType: true });
    stream.push('event: mystery\ndata: 1\n\nevent: note\ndata: {"text":5}\n\nevent: users_update\ndata: 1\n\n');
    await until(() => events.length === 3);
    expect(events.map(([error]) => error?.message ?? null)).toEqual([
      'error unknown event-type mystery in sse stream',
      'error validating response in sse stream',
      null,
    ]);
    close();
  });

  it('reconnects after the pause with the last event id, honouring retry:', async () => {
    const first = pushStream();
    const second = pushStream();
    const { requests } = mockFetch(
      () => first.response(),
      () => second.response(),
    );
    const { events, close } = open();
    await until(() => requests.length === 1);
    first.push('id: 41\n\nretry: 3000\nid: 42\n\n');
    first.end();
    await vi.advanceTimersByTimeAsync(2_900);
    expect(requests).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(200);
    expect(requests).toHaveLength(2);
    expect(requests[1]?.headers['last-event-id']).toBe('42');
    expect(events).toEqual([]);
    close();
  });

  it('reconnects after a failed connection, silently unless asked', async () => {
    const { requests } = mockFetch(status(500), status(500));
    const quiet = open();
    await until(() => requests.length === 2);
    expect(requests[1]!.at - requests[0]!.at).toBe(1_000);
    expect(quiet.events).toEqual([]);
    quiet.close();

    const loud = open({ errorConnect: true });
    await until(() => loud.events.length > 0);
    expect(loud.events[0]?.[0]?.message).toBe('error on open connection');
    loud.close();
  });

  it('holds no more abort listeners after many reconnects than after one', async () => {
    const live = new Map<AbortSignal, Set<unknown>>();
    const add = AbortSignal.prototype.addEventListener;
    const remove = AbortSignal.prototype.removeEventListener;
    vi.spyOn(AbortSignal.prototype, 'addEventListener').mockImplementation(function (
      this: AbortSignal,
      type,
      listener,
      options,
    ) {
      if (type === 'abort') live.set(this, (live.get(this) ?? new Set()).add(listener));
      add.call(this, type, listener, options);
    });
    vi.spyOn(AbortSignal.prototype, 'removeEventListener').mockImplementation(function (
      this: AbortSignal,
      type,
      listener,
      options,
    ) {
      if (type === 'abort') live.get(this)?.delete(listener);
      remove.call(this, type, listener, options);
    });
    const most = () => Math.max(0, ...[...live].filter(([signal]) => !signal.aborted).map(([, set]) => set.size));
    const caller = new AbortController();
    const { requests } = mockFetch(status(500));
    open({ signal: caller.signal });
    await until(() => requests.length === 2);
    const afterOne = most();
    while (requests.length < 8) await vi.advanceTimersByTimeAsync(1_000);
    expect(most()).toBe(afterOne);
    caller.abort();
  });

  it('stops for good when closed', async () => {
    const stream = pushStream();
    const { requests } = mockFetch(() => stream.response());
    const { close } = open();
    await until(() => requests.length === 1);
    close();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(requests).toHaveLength(1);
    expect(requests[0]?.init.signal?.aborted).toBe(true);
  });
});
