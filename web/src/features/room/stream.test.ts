import { describe, expect, it, vi } from 'vitest';
import { roomCursor, subscribe, type RoomHandlers } from './stream';

type Listener = (event: readonly [null, { type: string; data: unknown }] | readonly [Error, null]) => void;

function fakeClient() {
  const opened: { params: unknown; listener: Listener; closed: boolean }[] = [];
  const client = {
    sse: vi.fn((_path: string, params: unknown, listener: Listener) => {
      const entry = { params, listener, closed: false };
      opened.push(entry);
      return [null, () => void (entry.closed = true)] as const;
    }),
  };
  return { client: client as never, opened };
}

const now = () => Promise.resolve();
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('subscribe', () => {
  it('keeps cursors, reloads once per reconnection and always calls the latest handlers', async () => {
    const { client, opened } = fakeClient();
    const first: RoomHandlers = { onConnected: vi.fn(), onReconnect: vi.fn() };
    const holder = { current: first };
    const close = subscribe(client, 'r1', holder, now);
    await flush();
    const emit = (type: string, data: unknown) => opened[0]!.listener([null, { type, data }]);
    emit('connected', { time: 1 });
    emit('event_cursor', { id: '7' });
    expect(first.onConnected).toHaveBeenCalledWith(1);
    expect(first.onReconnect).not.toHaveBeenCalled();
    expect(roomCursor(client, 'r1')).toBe('7');

    const second: RoomHandlers = { onConnected: vi.fn(), onReconnect: vi.fn(), onSkipVote: vi.fn() };
    holder.current = second;
    emit('connected', { time: 2 });
    emit('skip_vote', { userId: 'u', playlistItemId: 'i', currentVotes: 1, requiredVotes: 2 });
    expect(second.onReconnect).toHaveBeenCalledTimes(1);
    expect(second.onSkipVote).toHaveBeenCalledTimes(1);
    expect(first.onReconnect).not.toHaveBeenCalled();

    close();
    expect(opened[0]!.closed).toBe(true);
    expect(roomCursor(client, 'r1')).toBeUndefined();
  });

  it('resumes from the cursor of an earlier stream of the same client and room', async () => {
    const { client, opened } = fakeClient();
    subscribe(client, 'r2', {}, now);
    await flush();
    opened[0]!.listener([null, { type: 'event_cursor', data: { id: '42' } }]);
    subscribe(client, 'r2', {}, now);
    await flush();
    expect(opened[1]!.params).toEqual({ id: 'r2', $search: { lastEventId: '42' } });
  });

  it('never opens a stream closed during the first-paint wait', async () => {
    const { client, opened } = fakeClient();
    let release!: () => void;
    const close = subscribe(client, 'r3', {}, () => new Promise<void>((resolve) => (release = resolve)));
    close();
    release();
    await flush();
    expect(opened).toHaveLength(0);
  });
});
