import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { PlaylistItem, Room } from '../../shared/api/records';
import { SHOW_TOAST_EVENT, type ToastDetail } from '../../shared/api/toast';
import { itemRecord, roomRecord } from '../../test/service';
import { roomEventEffects } from './effects';
import { useQueueStore, useRoomStore } from './stores';

const item = (id: string) => itemRecord(id) as PlaylistItem;
const hooks = () => ({ reload: vi.fn(), snapshotSeen: vi.fn(), generation: vi.fn() });

function toasts() {
  const seen: ToastDetail[] = [];
  window.addEventListener(SHOW_TOAST_EVENT, (event) => seen.push((event as CustomEvent<ToastDetail>).detail));
  return seen;
}

beforeEach(() => {
  useRoomStore.getState().reset();
  useRoomStore.getState().setRoom({ ...(roomRecord('r') as unknown as Room), hostId: 'h1', userId: 'me' });
  useQueueStore.getState().setPlaylistItems([item('a'), item('b')]);
});

describe('room event effects', () => {
  it.each([
    {
      name: 'an added item already queued still toasts',
      run: (h: ReturnType<typeof roomEventEffects>) => h.onPlaylistItemAdded!(item('a')),
      queue: ['a', 'b'],
      toast: '"Song a" added to queue',
    },
    {
      name: 'an unknown updated item is inserted and toasts',
      run: (h: ReturnType<typeof roomEventEffects>) =>
        h.onPlaylistItemUpdated!({ playlistItem: item('x'), position: 0 }),
      queue: ['x', 'a', 'b'],
      toast: '"Song x" added to queue',
    },
    {
      name: 'a known updated item only moves',
      run: (h: ReturnType<typeof roomEventEffects>) =>
        h.onPlaylistItemUpdated!({ playlistItem: item('a'), position: 99 }),
      queue: ['b', 'a'],
      toast: undefined,
    },
    {
      name: 'a skip vote changes nothing',
      run: (h: ReturnType<typeof roomEventEffects>) =>
        h.onSkipVote!({ userId: 'u', playlistItemId: 'a', currentVotes: 1, requiredVotes: 2 }),
      queue: ['a', 'b'],
      toast: undefined,
    },
  ])('$name', ({ run, queue, toast }) => {
    const seen = toasts();
    const before = useRoomStore.getState();
    run(roomEventEffects(hooks()));
    expect(useQueueStore.getState().playlistItems.map((entry) => entry.id)).toEqual(queue);
    expect(seen[0]?.message).toBe(toast);
    expect(useRoomStore.getState()).toBe(before);
  });

  it.each([
    { userId: 'me', message: 'Bob left.', toast: 'Host left, you are the new host.' },
    { userId: 'u2', message: 'Bob left, Ann hosts now.', toast: 'Bob left, Ann hosts now.' },
    { userId: 'h1', message: 'no change', toast: undefined },
  ])('a new host $userId', ({ userId, message, toast }) => {
    const seen = toasts();
    roomEventEffects(hooks()).onHostUpdate!({ userId, message });
    expect(useRoomStore.getState().room?.hostId).toBe(userId === 'h1' ? 'h1' : userId);
    expect(seen[0]?.message).toBe(toast);
  });

  it('reports generation states and a failure text', () => {
    const h = hooks();
    const effects = roomEventEffects(h);
    effects.onGenerationUpdate!({ status: 'generating' });
    effects.onGenerationUpdate!({ status: 'failed' });
    effects.onGenerationUpdate!({ status: 'failed', error: 'Out of ideas.' });
    expect(h.generation.mock.calls).toEqual([
      [true, null],
      [false, 'Could not finish generating this playlist.'],
      [false, 'Out of ideas.'],
    ]);
  });
});
