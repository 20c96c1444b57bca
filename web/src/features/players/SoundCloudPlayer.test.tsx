import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PlaybackState, PlaylistItem } from '../../shared/api/records';
import { serviceClock } from '../playback/clock';
import { usePlaybackStore } from '../playback/store';
import { itemRecord } from '../../test/service';
import { mountView } from '../../test/dom';
import { SoundCloudPlayer } from './SoundCloudPlayer';

const T0 = 1_700_000_000_000;
const EVENTS = {
  READY: 'ready',
  PLAY: 'play',
  PAUSE: 'pause',
  FINISH: 'finish',
  SEEK: 'seek',
  PLAY_PROGRESS: 'playProgress',
  ERROR: 'error',
};

/** A widget that plays `behindMs` behind the room; a stubborn one does not move when asked to seek. */
function fakeWidget({ behindMs, stubborn }: { behindMs: number; stubborn: boolean }) {
  const listeners = new Map<string, (() => void)[]>();
  let offset = 60_000 - behindMs;
  const widget = {
    seeks: [] as number[],
    playing: false,
    emit: (event: string) => (listeners.get(event) ?? []).forEach((listener) => listener()),
    bind: (event: string, listener: () => void) => listeners.set(event, [...(listeners.get(event) ?? []), listener]),
    unbind: (event: string) => listeners.delete(event),
    play: () => {
      if (widget.playing) return;
      widget.playing = true;
      widget.emit(EVENTS.PLAY);
    },
    pause: () => (widget.playing = false),
    seekTo: (ms: number) => {
      widget.seeks.push(ms);
      if (!stubborn) offset = ms - (Date.now() - T0);
    },
    setVolume: () => undefined,
    getPosition: (callback: (ms: number) => void) => callback(offset + (Date.now() - T0)),
    isPaused: (callback: (paused: boolean) => void) => callback(!widget.playing),
  };
  return widget;
}
const stubbornWidget = () => fakeWidget({ behindMs: 3_000, stubborn: true });

const run = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

const item: PlaylistItem = {
  ...(itemRecord('s') as PlaylistItem),
  sourceType: 'soundcloud',
  sourceId: '123',
  duration: 300,
};
const state = (updatedAt: string): PlaybackState => ({
  currentPlaylistItem: item,
  isPlaying: true,
  positionMs: 60_000,
  updatedAt,
  serverTimeMs: T0,
});

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'setInterval', 'clearTimeout', 'clearInterval', 'Date'] });
  vi.setSystemTime(T0);
  serviceClock.reset();
  serviceClock.connected(T0, T0);
  usePlaybackStore.getState().setPlaybackState(state('u1'), 'server');
});
afterEach(() => {
  usePlaybackStore.getState().clearPlaybackState();
  vi.useRealTimers();
});

describe('SoundCloudPlayer corrections', () => {
  it('seeks at most three times, 4 s apart, then leaves the widget alone until the next state', async () => {
    const widget = stubbornWidget();
    vi.stubGlobal('SC', { Widget: Object.assign(() => widget, { Events: EVENTS }) });
    const view = mountView(<SoundCloudPlayer allowUnmutedAutoplay autoplayOnly isVisible volume={50} />);
    await run(3_100); // the first-paint wait gives the frame its address
    await run(100);
    act(() => widget.emit(EVENTS.READY));
    await run(30_000);
    expect(widget.seeks).toHaveLength(3);
    const at = widget.seeks;
    expect(at[2]! - at[1]!).toBeGreaterThanOrEqual(4_000);
    act(() => usePlaybackStore.getState().setPlaybackState(state('u2'), 'server'));
    await run(6_000);
    expect(widget.seeks.length).toBeGreaterThan(3);
    view.unmount();
  });

  it('reports alignment on every check: a remote update that matches the room drops "Resync"', async () => {
    const widget = fakeWidget({ behindMs: 0, stubborn: false });
    vi.stubGlobal('SC', { Widget: Object.assign(() => widget, { Events: EVENTS }) });
    const onLocalAlignmentChange = (aligned: boolean) => usePlaybackStore.getState().setLocalPlaybackAligned(aligned);
    const view = mountView(
      <SoundCloudPlayer
        allowUnmutedAutoplay
        autoplayOnly
        isVisible
        volume={50}
        onLocalAlignmentChange={onLocalAlignmentChange}
      />,
    );
    await run(3_200);
    act(() => widget.emit(EVENTS.READY));
    await run(5_000);
    const store = usePlaybackStore.getState();
    act(() => store.applyRemotePlayback(true, store.getAuthoritativePositionMs(), 'server'));
    expect(usePlaybackStore.getState().hasLocalPlaybackChanges).toBe(true);
    // Past the quiet time of the seek that a remote update makes.
    await run(6_500);
    expect(usePlaybackStore.getState().hasLocalPlaybackChanges).toBe(false);
    view.unmount();
  });
});
