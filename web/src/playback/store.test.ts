import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PlaybackState, PlaylistItem } from '../api/records';
import { itemRecord } from '../test/service';
import { serviceClock } from './clock';
import { usePlaybackStore } from './store';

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
    store().setPlaybackState(state({ currentPlaylistItem: item('a', duration), positionMs: 30_000, serverTimeMs: T0 + 10_000 - 5_000 }), 'server');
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
    expect(store()).toMatchObject({ isPlaying: true, localIsPlaying: null, hasLocalPlaybackChanges: false, resetVersion: 1, roomMode: 'server' });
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

  it('ticks only where asked: continuous, or host mode', () => {
    store().setPositionUpdates('host-only');
    store().setPlaybackState(state({}), 'server');
    vi.advanceTimersByTime(3_000);
    expect(store().actualPositionMs).toBe(0);
    store().setPlaybackState(state({ updatedAt: 'u2', serverTimeMs: T0 + 3_000 }), 'host');
    vi.advanceTimersByTime(2_000);
    expect(store().actualPositionMs).toBe(2_000);
  });

  it('clearing empties the playback and stops the tick', () => {
    store().setPlaybackState(state({}), 'host');
    store().clearPlaybackState();
    expect(store()).toMatchObject({ currentPlaylistItem: null, isPlaying: false, roomMode: null });
    expect(vi.getTimerCount()).toBe(0);
  });
});
