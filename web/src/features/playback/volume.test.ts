import { beforeEach, describe, expect, it, vi } from 'vitest';
import { KEEP_ALIVE_MS, keepAliveRoom, playbackEventUrl, playbackKeepAlive } from './keepAlive';
import { useVolumeStore } from './volume';
import { wheelVolume } from '../room/view/player/transportControls';

beforeEach(() => localStorage.clear());

describe('volume', () => {
  it.each([
    {
      name: 'unmuting restores the level before muting',
      steps: (v: ReturnType<typeof useVolumeStore.getState>) => (v.setVolume(40), v.mute(), v.unmute()),
      volume: 40,
    },
    {
      name: 'unmuting with no audible level kept gives 100',
      steps: (v: ReturnType<typeof useVolumeStore.getState>) => (
        localStorage.clear(),
        v.mute(),
        localStorage.removeItem('nuvas-player-audible-volume'),
        v.unmute()
      ),
      volume: 100,
    },
    {
      name: 'levels are clamped and rounded',
      steps: (v: ReturnType<typeof useVolumeStore.getState>) => v.setVolume(140.6),
      volume: 100,
    },
  ])('$name', ({ steps, volume }) => {
    steps(useVolumeStore.getState());
    expect(useVolumeStore.getState().volume).toBe(volume);
    expect(localStorage.getItem('nuvas-player-volume')).toBe(String(volume));
  });

  it('follows a change made by the other window', () => {
    localStorage.setItem('nuvas-player-volume', '25');
    window.dispatchEvent(new StorageEvent('storage', { key: 'nuvas-player-volume' }));
    expect(useVolumeStore.getState().volume).toBe(25);
  });
});

describe('playback keep-alive', () => {
  it('counts the room once per 240 s of real playing', () => {
    const send = vi.fn();
    keepAliveRoom(' My Room ', 0);
    playbackKeepAlive(KEEP_ALIVE_MS - 1, send);
    playbackKeepAlive(KEEP_ALIVE_MS, send);
    playbackKeepAlive(KEEP_ALIVE_MS + 1_000, send);
    playbackKeepAlive(2 * KEEP_ALIVE_MS, send);
    expect(send.mock.calls).toEqual([[playbackEventUrl(' My Room ')], [playbackEventUrl(' My Room ')]]);
    expect(playbackEventUrl(' My Room ')).toBe('https://quib.app/my%20room');
    keepAliveRoom(null);
    playbackKeepAlive(10 * KEEP_ALIVE_MS, send);
    expect(send).toHaveBeenCalledTimes(2);
  });
});

describe('the wheel over the volume control', () => {
  it.each([
    { volume: 50, deltaY: -100, next: 55 },
    { volume: 50, deltaY: 3, next: 45 },
    { volume: 98, deltaY: -1, next: 100 },
    { volume: 2, deltaY: 120, next: 0 },
    { volume: 40, deltaY: 0, next: 40 },
  ])('$volume with a step of $deltaY gives $next', ({ volume, deltaY, next }) => {
    expect(wheelVolume(volume, deltaY)).toBe(next);
  });
});
