import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PlaybackState, PlaylistItem, Room } from '../../../../shared/api/records';
import type { RoomActionAnswer } from '../../actions';
import { useRoomSession } from '../../session';
import { useRoomStore } from '../../stores';
import { itemRecord, roomRecord } from '../../../../test/service';
import { setPlaying } from './controls';
import { usePlaybackStore } from '../../../playback/store';

const T0 = 1_700_000_000_000;
const state = (fields: Partial<PlaybackState>): PlaybackState => ({
  currentPlaylistItem: itemRecord('a') as PlaylistItem,
  isPlaying: true,
  positionMs: 10_000,
  updatedAt: 'u1',
  serverTimeMs: T0,
  ...fields,
});
const store = () => usePlaybackStore.getState();
const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
  useRoomStore.getState().reset();
  useRoomStore
    .getState()
    .setRoom({ ...(roomRecord('r') as unknown as Room), mode: 'host', hostId: 'me', userId: 'me' });
  store().clearPlaybackState();
});
afterEach(() => {
  store().clearPlaybackState();
  useRoomSession.getState().close();
  vi.useRealTimers();
});

describe("the host's play and pause", () => {
  it.each([
    {
      name: 'a refused pause puts the playing room back',
      playing: true,
      play: false,
      answer: { error: 'Only the host controls playback in this room.' },
      after: { isPlaying: true, position: 13_000 },
    },
    {
      name: 'a refused play puts the paused room back',
      playing: false,
      play: true,
      answer: { error: 'The request failed' },
      after: { isPlaying: false, position: 10_000 },
    },
    {
      name: 'an accepted pause takes the answer',
      playing: true,
      play: false,
      answer: { playback: state({ isPlaying: false, positionMs: 11_000, updatedAt: 'u2' }) },
      after: { isPlaying: false, position: 11_000 },
    },
  ])('$name', async ({ playing, play, answer, after }) => {
    let reply: (answer: RoomActionAnswer) => void = () => undefined;
    useRoomSession.getState().open('r', () => new Promise((resolve) => (reply = resolve)));
    store().setPlaybackState(state({ isPlaying: playing }), 'host');
    vi.advanceTimersByTime(1_000);
    setPlaying(play);
    expect(store().isPlaying).toBe(play);
    vi.advanceTimersByTime(2_000);
    reply({ intent: 'playback', ...answer });
    await flush();
    expect(store().isPlaying).toBe(after.isPlaying);
    expect(store().getActualPositionMs()).toBe(after.position);
  });

  it('a refusal that comes after a newer state of the room leaves that state', async () => {
    let reply: (answer: RoomActionAnswer) => void = () => undefined;
    useRoomSession.getState().open('r', () => new Promise((resolve) => (reply = resolve)));
    store().setPlaybackState(state({}), 'host');
    setPlaying(false);
    store().setPlaybackState(state({ isPlaying: false, positionMs: 12_000, updatedAt: 'u2' }), 'host');
    reply({ intent: 'playback', error: 'The request failed' });
    await flush();
    expect(store()).toMatchObject({ isPlaying: false, positionMs: 12_000 });
  });
});
