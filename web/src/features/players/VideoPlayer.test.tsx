import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PlaybackState, PlaylistItem } from '../../shared/api/records';
import { serviceClock } from '../playback/clock';
import { usePlaybackStore } from '../playback/store';
import { itemRecord } from '../../test/service';
import { mountView } from '../../test/dom';
import { VideoPlayer } from './VideoPlayer';
import { YT_STATE } from './youtubeTypes';

const T0 = 1_700_000_000_000;

/** A stand-in IFrame API player: position in seconds, moved only by the calls it gets. */
class FakePlayer {
  static last: FakePlayer | null = null;
  seconds = 0;
  state: number = YT_STATE.unstarted;
  seeks: number[] = [];
  constructor(
    _element: HTMLElement,
    readonly options: { videoId?: string; events: Record<string, (event: unknown) => void> },
  ) {
    FakePlayer.last = this;
    setTimeout(() => options.events.onReady!({ target: this }), 0);
  }
  private emit(state: number) {
    this.state = state;
    this.options.events.onStateChange!({ target: this, data: state });
  }
  loadVideoById = (o: { startSeconds?: number }) => ((this.seconds = o.startSeconds ?? 0), this.emit(YT_STATE.playing));
  cueVideoById = () => this.emit(YT_STATE.cued);
  seekTo = (s: number) => (this.seeks.push(s), (this.seconds = s));
  playVideo = () => this.state !== YT_STATE.playing && this.emit(YT_STATE.playing);
  pauseVideo = () => this.state === YT_STATE.playing && this.emit(YT_STATE.paused);
  setVolume = () => undefined;
  mute = () => undefined;
  unMute = () => undefined;
  getCurrentTime = () => this.seconds;
  getPlayerState = () => this.state;
  destroy = () => undefined;
}

const item = { ...(itemRecord('v') as PlaylistItem), duration: 300 };
const state = (fields: Partial<PlaybackState>): PlaybackState => ({
  currentPlaylistItem: item,
  isPlaying: true,
  positionMs: 60_000,
  updatedAt: 'u1',
  serverTimeMs: T0,
  ...fields,
});

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'setInterval', 'clearTimeout', 'clearInterval', 'Date'] });
  vi.setSystemTime(T0);
  serviceClock.reset();
  serviceClock.connected(T0, T0);
  vi.stubGlobal('YT', { Player: FakePlayer });
  usePlaybackStore.getState().setPlaybackState(state({}), 'server');
});
afterEach(() => {
  usePlaybackStore.getState().clearPlaybackState();
  vi.useRealTimers();
});

async function mountPlayer() {
  const view = mountView(<VideoPlayer allowUnmutedAutoplay autoplayOnly isVisible volume={50} />);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(10);
  });
  return { view, player: FakePlayer.last! };
}

describe('VideoPlayer tolerances', () => {
  it('leaves a player 1.5 s behind alone on a new state, and moves it after a reset', async () => {
    const { view, player } = await mountPlayer();
    expect(player.seeks.at(-1)).toBeCloseTo(60, 0);
    player.seconds = 58.5;
    player.seeks = [];
    act(() => usePlaybackStore.getState().setPlaybackState(state({ updatedAt: 'u2' }), 'server'));
    expect(player.seeks).toEqual([]);
    act(() => usePlaybackStore.getState().resetPlaybackState(state({ updatedAt: 'u3' }), 'server'));
    expect(player.seeks).toHaveLength(1);
    expect(player.seeks[0]).toBeCloseTo(60, 1);
    view.unmount();
  });

  it('reports a jump of 2 s or more as the listener’s own seek', async () => {
    const onLocalSeek = vi.fn();
    const view = mountView(
      <VideoPlayer allowUnmutedAutoplay autoplayOnly isVisible volume={50} onLocalSeek={onLocalSeek} />,
    );
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1_100);
    });
    const player = FakePlayer.last!;
    player.seconds += 30;
    await act(async () => {
      await vi.advanceTimersByTimeAsync(500);
    });
    expect(onLocalSeek).toHaveBeenCalledTimes(1);
    expect(onLocalSeek.mock.calls[0]![0]).toBeGreaterThan(89_000);
    view.unmount();
  });

  it('reports alignment on every check: a remote update that matches the room drops "Resync"', async () => {
    const onLocalAlignmentChange = (aligned: boolean) => usePlaybackStore.getState().setLocalPlaybackAligned(aligned);
    const view = mountView(
      <VideoPlayer
        allowUnmutedAutoplay
        autoplayOnly
        isVisible
        volume={50}
        onLocalAlignmentChange={onLocalAlignmentChange}
      />,
    );
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1_100);
    });
    const store = usePlaybackStore.getState();
    act(() => store.applyRemotePlayback(true, store.getAuthoritativePositionMs(), 'server'));
    expect(usePlaybackStore.getState().hasLocalPlaybackChanges).toBe(true);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(600);
    });
    expect(usePlaybackStore.getState().hasLocalPlaybackChanges).toBe(false);
    view.unmount();
  });
});
