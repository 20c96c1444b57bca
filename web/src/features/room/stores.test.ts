import { beforeEach, describe, expect, it } from 'vitest';
import type { PlaylistItem, Room } from '../../shared/api/records';
import { itemRecord, roomRecord } from '../../test/service';
import { roomIsAdmin, roomUserId, roomUsersCount, useQueueStore, useRoomStore } from './stores';

const room = (id: string, extra: Partial<Room> = {}) => ({ ...(roomRecord(id) as unknown as Room), ...extra });
const item = (id: string) => itemRecord(id) as PlaylistItem;
/** What the store knows of the user and the listeners, as its readers see it. */
const known = () => {
  const state = useRoomStore.getState();
  return {
    userId: roomUserId(state),
    isAdmin: roomIsAdmin(state),
    usersCount: roomUsersCount(state),
    hasLiveUsersCount: state.hasLiveUsersCount,
  };
};
const ids = () => useQueueStore.getState().playlistItems.map((entry) => entry.id);

beforeEach(() => {
  useRoomStore.getState().reset();
  useQueueStore.getState().setPlaylistItems(['a', 'b', 'c'].map(item));
});

describe('RoomStore.setRoom', () => {
  it.each([
    {
      name: 'a room without userId keeps the known session',
      first: room('r', { userId: 'u1', isAdmin: true, hasPassword: true }),
      next: room('r', { hasPassword: true }),
      expected: { userId: 'u1', isAdmin: true },
    },
    {
      name: 'no password means no admin',
      first: room('r', { userId: 'u1', isAdmin: true, hasPassword: true }),
      next: room('r', { userId: 'u1', isAdmin: true, hasPassword: false }),
      expected: { userId: 'u1', isAdmin: false },
    },
    {
      name: 'another room starts afresh',
      first: room('r', { userId: 'u1', isAdmin: true, hasPassword: true, userCount: 5 }),
      next: room('s', { hasPassword: true }),
      expected: { userId: null, isAdmin: false, usersCount: 0 },
    },
  ])('$name', ({ first, next, expected }) => {
    useRoomStore.getState().setRoom(first);
    useRoomStore.getState().setRoom(next);
    expect(known()).toMatchObject(expected);
    expect(useRoomStore.getState().room).toMatchObject({ isAdmin: expected.isAdmin });
  });

  it('keeps a live listener count over the room record of the same room', () => {
    useRoomStore.getState().setRoom(room('r', { userCount: 2 }));
    useRoomStore.getState().setUsersCount(7);
    useRoomStore.getState().setRoom(room('r', { userCount: 3 }));
    expect(known()).toMatchObject({ usersCount: 7, hasLiveUsersCount: true });
    expect(useRoomStore.getState().room?.userCount).toBe(7);
  });
});

describe('QueueStore', () => {
  it.each([
    { name: 'beyond the end goes last', id: 'a', position: 99, expected: ['b', 'c', 'a'] },
    { name: 'a negative position goes first', id: 'c', position: -3, expected: ['c', 'a', 'b'] },
    { name: 'an unknown item is inserted', id: 'x', position: 1, expected: ['a', 'x', 'b', 'c'] },
  ])('positionPlaylistItem: $name', ({ id, position, expected }) => {
    useQueueStore.getState().positionPlaylistItem(item(id), position);
    expect(ids()).toEqual(expected);
  });

  it('adds an item only once and removes every copy', () => {
    useQueueStore.getState().addPlaylistItem(item('a'));
    expect(ids()).toEqual(['a', 'b', 'c']);
    useQueueStore.setState({ playlistItems: [item('a'), item('b'), item('a')] });
    useQueueStore.getState().removePlaylistItem('a');
    expect(ids()).toEqual(['b']);
  });
});
