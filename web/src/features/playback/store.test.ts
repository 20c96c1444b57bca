import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PlaybackState, PlaylistItem } from '../../shared/api/records';
import { itemRecord } from '../../test/service';
import { serviceClock } from './clock';
import { olderThanHeld, usePlaybackStore } from './store';

const T0 = 1_700_000_000_000;
const item = (id: string, duration = 200): PlaylistItem => ({ ...(itemRecord(id) as PlaylistItem), duration });
const state = (fields: Partial<PlaybackState>): PlaybackState => ({
  currentPlaylistItem: item('a'),
  isPlaying: true,
  positionMs: 0,
  updatedAt: 'u1',
  serverTimeMs: T0,
  ...fields,
});
const store = () => usePlaybackStore.getState();

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
  serviceClock.reset();
  store().clearPlaybackState();
  usePlaybackStore.setState({ roomMode: null, resetVersion: 0, positionUpdates: 'continuous' });
});
afterEach(() => {
  store().clearPlaybackState();
  vi.useRealTimers();
});

describe('service clock and position', () => {
  it.each([
    { name: 'the state made 5 s before "connected"', duration: 200, expected: 35_000 },
    { name: 'capped at a 32 s item', duration: 32, expected: 32_000 },
  ])('$name', ({ duration, expected }) => {
    serviceClock.connected(T0 + 10_000, T0); // the service clock runs 10 s ahead of the page
    store().setPlaybackState(
      state({ currentPlaylistItem: item('a', duration), positionMs: 30_000, serverTimeMs: T0 + 10_000 - 5_000 }),
      'server',
    );
    expect(store().getActualPositionMs()).toBe(expected);
  });

  it('takes the first playing state as the clock while no "connected" event came', () => {
    store().setPlaybackState(state({ positionMs: 1_000, serverTimeMs: T0 - 60_000 }), 'server');
    expect(serviceClock.offset()).toBe(60_000);
    vi.advanceTimersByTime(2_000);
    expect(store().getActualPositionMs()).toBe(3_000);
  });

  it('holds a paused position', () => {
    store().setPlaybackState(state({ isPlaying: false, positionMs: 12_000 }), 'server');
    vi.advanceTimersByTime(5_000);
    expect(store().getActualPositionMs()).toBe(12_000);
  });
});

describe('applying states', () => {
  it('changes nothing for the same updatedAt, but keeps a new mode', () => {
    store().setPlaybackState(state({ positionMs: 1_000 }), 'server');
    const before = store();
    store().setPlaybackState(state({ positionMs: 99_000 }), 'host');
    expect(store().positionMs).toBe(before.positionMs);
    expect(store().roomMode).toBe('host');
  });

  it('keeps a server-mode listener paused through a playing state of the same item', () => {
    store().setPlaybackState(state({}), 'server');
    store().setLocalPlayingState(false, 'server');
    store().setPlaybackState(state({ updatedAt: 'u2', positionMs: 5_000 }), 'server');
    expect(store()).toMatchObject({ isPlaying: false, localIsPlaying: false, hasLocalPlaybackChanges: false });
    expect(store().authoritativePlayback.positionMs).toBe(5_000);
  });

  it('keeps the pause on a new item and marks local changes, moving the players', () => {
    store().setPlaybackState(state({}), 'server');
    store().setLocalPlayingState(false, 'server');
    store().setPlaybackState(state({ currentPlaylistItem: item('b'), updatedAt: 'u2' }), 'server');
    expect(store()).toMatchObject({ isPlaying: false, hasLocalPlaybackChanges: true, resetVersion: 1 });
  });

  it('follows the service in host mode (no local override)', () => {
    store().setPlaybackState(state({}), 'host');
    store().setLocalPlayingState(false, 'host');
    expect(store().localIsPlaying).toBeNull();
    store().setPlaybackState(state({ updatedAt: 'u2' }), 'host');
    expect(store().isPlaying).toBe(true);
  });

  it('a reset adopts the state and clears the local flags', () => {
    store().setPlaybackState(state({}), 'server');
    store().setLocalPlayingState(false, 'server');
    store().setLocalPlaybackAligned(false);
    store().resetPlaybackState(state({ updatedAt: 'u3', positionMs: 7_000 }), null);
    expect(store()).toMatchObject({
      isPlaying: true,
      localIsPlaying: null,
      hasLocalPlaybackChanges: false,
      resetVersion: 1,
      roomMode: 'server',
    });
  });

  it('a local pause freezes the position and playing again resumes at the live one', () => {
    store().setPlaybackState(state({ positionMs: 0 }), 'server');
    vi.advanceTimersByTime(4_000);
    store().setLocalPlayingState(false, 'server');
    vi.advanceTimersByTime(6_000);
    expect(store().getActualPositionMs()).toBe(4_000);
    store().setLocalPlayingState(true, 'server');
    expect(store().getActualPositionMs()).toBe(10_000);
  });

  it.each([
    // A host who paused at 10.4 s and plays 8 s later; the room's answer to the pause came at once.
    {
      name: 'the host playing again 8 s after a pause',
      mode: 'host' as const,
      paused: { positionMs: 10_400 },
      waitMs: 8_000,
      expected: 10_400,
    },
    // A listener who opens a room that the service paused 600 s ago and plays it 600 s later.
    {
      name: 'a listener playing a room paused long ago',
      mode: 'server' as const,
      paused: { positionMs: 10_000, serverTimeMs: T0 - 600_000 },
      waitMs: 600_000,
      expected: 10_000,
    },
  ])('a paused room resumes where it stands: $name', ({ mode, paused, waitMs, expected }) => {
    store().setPlaybackState(state({ isPlaying: false, ...paused }), mode);
    vi.advanceTimersByTime(waitMs);
    store().setLocalPlayingState(true, mode);
    expect(store().getActualPositionMs()).toBe(expected);
    vi.advanceTimersByTime(2_000);
    expect(store().getActualPositionMs()).toBe(expected + 2_000);
    expect(store().getAuthoritativePositionMs()).toBe(expected);
  });

  it('a listener who paused and plays again over a paused room resumes at the room’s position', () => {
    store().setPlaybackState(state({ positionMs: 0 }), 'server');
    vi.advanceTimersByTime(4_000);
    store().setLocalPlayingState(false, 'server');
    store().setPlaybackState(state({ isPlaying: false, positionMs: 6_000, updatedAt: 'u2' }), 'server');
    vi.advanceTimersByTime(30_000);
    store().setLocalPlayingState(true, 'server');
    expect(store().getActualPositionMs()).toBe(6_000);
  });

  it('ticks only where asked: continuous, or host mode', () => {
    store().setPositionUpdates('host-only');
    store().setPlaybackState(state({}), 'server');
    vi.advanceTimersByTime(3_000);
    expect(store().actualPositionMs).toBe(0);
    store().setPlaybackState(state({ updatedAt: 'u2', serverTimeMs: T0 + 3_000 }), 'host');
    vi.advanceTimersByTime(2_000);
    expect(store().actualPositionMs).toBe(2_000);
  });

  it.each([
    { mode: 'server' as const, ticks: false },
    { mode: 'host' as const, ticks: true },
  ])('while the document is hidden, $mode mode ticks: $ticks', ({ mode, ticks }) => {
    const visibility = vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
    try {
      document.dispatchEvent(new Event('visibilitychange'));
      store().setPlaybackState(state({}), mode);
      vi.advanceTimersByTime(3_000);
      expect(store().actualPositionMs).toBe(ticks ? 3_000 : 0);
      visibility.mockReturnValue('visible');
      document.dispatchEvent(new Event('visibilitychange'));
      vi.advanceTimersByTime(1_000);
      expect(store().actualPositionMs).toBe(4_000);
    } finally {
      visibility.mockRestore();
    }
  });

  it('clearing empties the playback and stops the tick', () => {
    store().setPlaybackState(state({}), 'host');
    store().clearPlaybackState();
    expect(store()).toMatchObject({ currentPlaylistItem: null, isPlaying: false, roomMode: null });
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('the age of a record', () => {
  it.each([
    {
      name: 'made before the held one',
      fields: { serverTimeMs: T0 - 1, updatedAt: '2023-11-14T22:13:20.000Z' },
      older: true,
    },
    {
      name: 'an earlier change',
      fields: { serverTimeMs: T0 + 5_000, updatedAt: '2023-11-14T22:13:19.000Z' },
      older: true,
    },
    { name: 'the same record', fields: { serverTimeMs: T0, updatedAt: '2023-11-14T22:13:20.000Z' }, older: false },
    { name: 'a later one', fields: { serverTimeMs: T0 + 5_000, updatedAt: '2023-11-14T22:13:24.000Z' }, older: false },
  ])('$name: older $older', ({ fields, older }) => {
    store().setPlaybackState(state({ serverTimeMs: T0, updatedAt: '2023-11-14T22:13:20.000Z' }), 'server');
    expect(olderThanHeld(state(fields))).toBe(older);
  });

  it('nothing is older than a store without a record of the service', () => {
    // The cleared store's stand-in carries the page's clock, which may run ahead of the service's.
    vi.setSystemTime(T0 + 3_600_000);
    store().clearPlaybackState();
    expect(olderThanHeld(state({ serverTimeMs: T0, updatedAt: new Date(T0).toISOString() }))).toBe(false);
  });
});
