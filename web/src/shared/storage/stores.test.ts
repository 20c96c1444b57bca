import { beforeEach, describe, expect, it } from 'vitest';
import { LOCAL_KEYS } from './keys';
import { useChatPreferenceStore, useRoomLibraryStore } from './stores';

const room = { id: 'r1', name: 'Den', roomType: 'MUSIC', visitedAt: 5, favourite: true, admin: false };

async function storeEntry(key: string, state: unknown) {
  localStorage.setItem(key, JSON.stringify({ state, version: 0 }));
}

beforeEach(() => localStorage.clear());

describe('stored room library', () => {
  it.each([
    ['rooms that are not a list', { rooms: 'r1' }, []],
    ['entries of the wrong shape', { rooms: [null, 7, { id: 'r2' }, { ...room, favourite: 'yes' }, room] }, [room]],
    ['a state without rooms', {}, []],
  ])('reads %s as absent, and forget() still works', async (_label, state, expected) => {
    useRoomLibraryStore.setState({ rooms: [] });
    await storeEntry(LOCAL_KEYS.roomLibrary, state);
    await useRoomLibraryStore.persist.rehydrate();
    expect(useRoomLibraryStore.getState().rooms).toEqual(expected);
    expect(() => useRoomLibraryStore.getState().forget('r1')).not.toThrow();
    expect(useRoomLibraryStore.getState().rooms).toEqual([]);
  });
});

describe('stored switches', () => {
  it.each([
    ['a boolean', false, false],
    ['a text', 'false', true],
    ['null', null, true],
  ])('read %s', async (_label, enabled, expected) => {
    useChatPreferenceStore.setState({ enabled: true });
    await storeEntry(LOCAL_KEYS.chatPreference, { enabled });
    await useChatPreferenceStore.persist.rehydrate();
    expect(useChatPreferenceStore.getState().enabled).toBe(expected);
  });
});
