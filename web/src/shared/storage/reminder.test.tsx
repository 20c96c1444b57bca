import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HTTPError } from '../api/errors';
import type { PlaybackState, Room } from '../api/records';
import { RoomReminderCard } from '../../features/room/directory/RoomReminderCard';
import {
  clearRoomReminder,
  clickLeavesRoom,
  loadRecents,
  readRoomReminder,
  writeRoomReminder,
  type RecentRoomAnswer,
  type RecentsFetchers,
} from './reminder';
import { useAutoRejoinStore, useRoomLibraryStore } from './stores';

const ORIGIN = 'http://localhost:3018';
const item = {
  id: 'i1',
  sourceType: 'youtube' as const,
  sourceId: 's',
  title: 'Song',
  publisher: 'Band',
  thumbnailUrl: 't',
  duration: 3,
  addedAt: 'x',
};
const state: PlaybackState = {
  currentPlaylistItem: item,
  isPlaying: true,
  positionMs: 0,
  updatedAt: 'x',
  serverTimeMs: 0,
};

function fetchers(room: Partial<Room> | 'missing' | 'down'): RecentsFetchers & { calls: string[] } {
  const calls: string[] = [];
  const fail = (code: number) => new HTTPError('get', new Response(null, { status: code }), null);
  return {
    calls,
    room: async (id) => {
      calls.push(`room ${id}`);
      if (room === 'missing') return [fail(404), null];
      if (room === 'down') return [fail(503), null];
      return [null, { id, name: 'Friday', userCount: 4, ...room } as Room];
    },
    state: async (id) => {
      calls.push(`state ${id}`);
      return [null, state];
    },
  };
}

beforeEach(() => localStorage.clear());

describe('room reminder', () => {
  it('is cleared only while it names that room', () => {
    writeRoomReminder('b');
    clearRoomReminder('a');
    expect(readRoomReminder()).toBe('b');
    clearRoomReminder('b');
    expect(readRoomReminder()).toBeNull();
  });

  it.each([
    ['a plain link out of the room', { href: '/library' }, {}, true],
    ['a link to a panel of the room', { href: '/r%201/chat' }, {}, false],
    ['a link to the room itself', { href: '/r%201' }, {}, false],
    ['a link with Ctrl held', { href: '/library' }, { ctrlKey: true }, false],
    ['a middle click', { href: '/library' }, { button: 1 }, false],
    ['a download', { href: '/library', download: '' }, {}, false],
    ['a link to a new window', { href: '/library', target: '_blank' }, {}, false],
    ['a link off this origin', { href: 'https://example.org/library' }, {}, false],
  ])('%s leaves the room: %s', (_label, attributes, init, leaves) => {
    const link = document.createElement('a');
    for (const [name, value] of Object.entries(attributes)) link.setAttribute(name, value);
    const span = link.appendChild(document.createElement('span'));
    document.body.append(link);
    const event = new MouseEvent('click', { bubbles: true, button: 0, ...init });
    Object.defineProperty(event, 'target', { value: span });
    expect(clickLeavesRoom(event, 'r 1', location.origin)).toBe(leaves);
    link.remove();
  });
});

describe('/resources/recents', () => {
  const fresh = { navigationType: 'navigate', referrer: '', origin: ORIGIN };

  it('answers the remembered room with what plays', async () => {
    writeRoomReminder('r1');
    const answer = await loadRecents(fresh, fetchers({}));
    expect(answer).toEqual({ id: 'r1', name: 'Friday', listenerCount: 4, currentItem: item, isPlaying: true });
  });

  it.each([
    ['a back or forward move', { ...fresh, navigationType: 'back_forward' }],
    ['a referrer of another page of ours', { ...fresh, referrer: `${ORIGIN}/library` }],
  ])('answers nothing after %s', async (_label, env) => {
    writeRoomReminder('r1');
    const fetch = fetchers({});
    expect(await loadRecents(env, fetch)).toBeNull();
    expect(fetch.calls).toEqual([]);
  });

  it.each([
    ['the root page of ours', `${ORIGIN}/`],
    ['another site', 'https://elsewhere.example/page'],
  ])('still answers with a referrer of %s', async (_label, referrer) => {
    writeRoomReminder('r1');
    expect(await loadRecents({ ...fresh, referrer }, fetchers({}))).not.toBeNull();
  });

  it('answers nothing without a reminder, and asks nothing', async () => {
    const fetch = fetchers({});
    expect(await loadRecents(fresh, fetch)).toBeNull();
    expect(fetch.calls).toEqual([]);
  });

  it.each([
    ['a 404 removes the reminder', 'missing', null],
    ['another failure keeps it', 'down', 'r1'],
  ] as const)('%s', async (_label, room, left) => {
    writeRoomReminder('r1');
    expect(await loadRecents(fresh, fetchers(room))).toBeNull();
    expect(readRoomReminder()).toBe(left);
  });

  it('answers nothing when the reminder moved on meanwhile', async () => {
    writeRoomReminder('r1');
    const fetch = fetchers({});
    const original = fetch.room;
    fetch.room = async (id) => {
      writeRoomReminder('r2');
      return original(id);
    };
    expect(await loadRecents(fresh, fetch)).toBeNull();
  });
});

describe('reminder card', () => {
  const recent: RecentRoomAnswer = { id: 'r1', name: 'Friday', listenerCount: 3, currentItem: item, isPlaying: false };
  let host: HTMLElement;

  beforeEach(() => {
    host = document.body.appendChild(document.createElement('div'));
  });
  afterEach(() => {
    render(null, host);
    host.remove();
  });

  async function show(props: Partial<Parameters<typeof RoomReminderCard>[0]> = {}) {
    const onJoin = vi.fn();
    const load = vi.fn(async () => recent);
    await act(async () => {
      render(<RoomReminderCard roomActive={false} firstPage onJoin={onJoin} load={load} {...props} />, host);
    });
    await act(async () => {});
    return { onJoin, load };
  }

  it('offers the room when auto-rejoin is off', async () => {
    useAutoRejoinStore.setState({ enabled: false });
    await show();
    expect(host.textContent).toContain('Back to Friday');
    expect(host.textContent).toContain('Paused: Song · Band');
    expect(host.textContent).toContain('3 listening');
  });

  it('removes the reminder when dismissed', async () => {
    useAutoRejoinStore.setState({ enabled: false });
    writeRoomReminder('r1');
    await show();
    await act(async () => {
      host.querySelector<HTMLButtonElement>('[aria-label="Dismiss room reminder"]')!.click();
    });
    expect(readRoomReminder()).toBeNull();
    expect(host.textContent).toBe('');
  });

  it('joins the room once by itself when auto-rejoin is on', async () => {
    useAutoRejoinStore.setState({ enabled: true });
    const { onJoin } = await show();
    expect(onJoin).toHaveBeenCalledTimes(1);
    expect(onJoin).toHaveBeenCalledWith('r1');
  });

  it('stays away while a room is open', async () => {
    const { load } = await show({ roomActive: true });
    expect(load).not.toHaveBeenCalled();
    expect(host.textContent).toBe('');
  });
});

describe('room library', () => {
  const jazz = { id: 'j', name: 'Jazz', roomType: 'MUSIC' as const };
  const film = { id: 'f', name: 'Film', roomType: 'WATCH' as const };

  it('remembers rooms newest first, keeping the favourite flag', () => {
    useRoomLibraryStore.setState({ rooms: [] });
    const { remember, toggleFavourite, forget } = useRoomLibraryStore.getState();
    toggleFavourite(film);
    expect(useRoomLibraryStore.getState().rooms).toMatchObject([
      { id: 'f', favourite: true, visitedAt: 0, admin: false },
    ]);
    remember(jazz, false);
    remember(film, true);
    expect(useRoomLibraryStore.getState().rooms.map((room) => [room.id, room.favourite, room.admin])).toEqual([
      ['f', true, true],
      ['j', false, false],
    ]);
    toggleFavourite(film);
    forget('j');
    expect(useRoomLibraryStore.getState().rooms).toMatchObject([{ id: 'f', favourite: false }]);
    expect(JSON.parse(localStorage.getItem('quib-room-library')!)).toMatchObject({
      version: 0,
      state: { rooms: [{ id: 'f' }] },
    });
  });
});
