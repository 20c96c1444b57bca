import type { PlaylistItem } from '../../shared/api/records';
import { playbackKeepAlive } from '../playback/keepAlive';
import { usePlaybackStore } from '../playback/store';
import { pauseOtherProviders, playbackUnlocked, type ProviderPlayerProps } from './contract';
import { alignmentReporter, isAligned, LocalSeekWatch } from './core/alignment';
import { KickGate, needsKick, startStep, type PlayerState } from './core/startRetries';
import { isItemOf, offTarget, ownItem, shouldPlay } from './core/target';
import type { YouTubeAdapter } from './youtubeAdapter';

export const YT_TIMING = {
  checkMs: 500,
  startLoopMs: 500,
  kickGapMs: 800,
  kickLimit: 12,
  clickGraceMs: 2_000,
  seekReportGapMs: 1_000,
  seekJumpMs: 2_000,
  stateToleranceS: 2,
  resetToleranceS: 1,
  ownActionMs: 1_000,
};

const store = usePlaybackStore.getState;
const current = () => ownItem('youtube', store());
const wanted = () => shouldPlay('youtube', store());
/** The room's position, in the player's seconds. */
const target = () => store().getActualPositionMs() / 1_000;

/**
 * Keeps one YouTube player at the room's position: follows each new state, retries starting, checks
 * alignment and finds the listener's own seeks. It drives the player only through its adapter.
 */
export class YouTubeFollower {
  private player: YouTubeAdapter | null = null;
  private ready = false;
  /** The video the player holds (loaded, cued, or made with). */
  private loadedVideo: string | null = null;
  /** Set from a load until the video first plays, when its position is checked once more. */
  private freshLoad = false;
  private ownActionAt = 0;
  private readonly kicks = new KickGate({ gapMs: YT_TIMING.kickGapMs, limit: YT_TIMING.kickLimit });
  private readonly seeks = new LocalSeekWatch({ jumpMs: YT_TIMING.seekJumpMs, reportGapMs: YT_TIMING.seekReportGapMs });
  private readonly reportAlignment = alignmentReporter(1, (aligned) => this.props().onLocalAlignmentChange?.(aligned));
  private startLoop: ReturnType<typeof setInterval> | null = null;

  constructor(
    private readonly props: () => ProviderPlayerProps,
    /** Where the position sample is shown for the page. */
    private readonly showPosition: (ms: number) => void,
  ) {}

  /** The video the player is about to be made with (null: none yet). */
  makingWith(videoId: string | null): void {
    this.loadedVideo = videoId;
  }

  attach(player: YouTubeAdapter): void {
    this.player = player;
  }

  applyVolume(): void {
    if (!this.player) return;
    const { volume, allowUnmutedAutoplay } = this.props();
    this.player.setVolume(volume, allowUnmutedAutoplay || playbackUnlocked());
  }

  private play(): void {
    this.ownActionAt = Date.now();
    this.applyVolume();
    this.player?.play();
  }

  private pause(): void {
    this.ownActionAt = Date.now();
    this.player?.pause();
  }

  private seek(seconds: number): void {
    this.ownActionAt = Date.now();
    this.seeks.forget();
    this.player?.seek(seconds);
  }

  private load(item: PlaylistItem, playing: boolean): void {
    this.ownActionAt = Date.now();
    this.loadedVideo = item.sourceId;
    this.freshLoad = true;
    this.seeks.forget();
    this.kicks.renew();
    this.player?.load(item.sourceId, target(), playing);
  }

  private kick(): void {
    const item = current();
    if (!this.player || !item || !this.kicks.take(Date.now(), this.props().autoplayOnly)) return;
    this.applyVolume();
    if (this.loadedVideo !== item.sourceId) this.load(item, true);
    this.play();
  }

  private stopStartLoop(): void {
    if (this.startLoop) clearInterval(this.startLoop);
    this.startLoop = null;
  }

  private startStartLoop(): void {
    if (this.startLoop || !wanted()) return;
    this.startLoop = setInterval(() => {
      if (!this.player || !wanted()) return this.stopStartLoop();
      const step = startStep(this.player.state());
      if (step === 'stop') this.stopStartLoop();
      else if (step === 'play') this.play();
      else if (step === 'kick') this.kick();
    }, YT_TIMING.startLoopMs);
  }

  /** A new state or reset of the room: the wanted video, at the wanted position, playing or not. */
  follow(reset: boolean): void {
    const player = this.player;
    if (!player || !this.ready) return;
    const item = current();
    if (!item) {
      if (player.state() === 'playing') this.pause();
      this.stopStartLoop();
      // The next YouTube item of the queue waits cued, so it starts at once when its turn comes.
      const next = this.props().preloadPlaylistItem;
      if (isItemOf('youtube', next) && this.loadedVideo !== next.sourceId) {
        this.loadedVideo = next.sourceId;
        player.load(next.sourceId, 0, false);
      }
      return;
    }
    const playing = wanted();
    if (this.loadedVideo !== item.sourceId) {
      this.load(item, playing);
    } else if (
      offTarget(player.seconds() ?? 0, target(), reset ? YT_TIMING.resetToleranceS : YT_TIMING.stateToleranceS)
    ) {
      this.seek(target());
    }
    const state = player.state();
    if (playing && state !== 'playing') {
      this.play();
      this.startStartLoop();
    } else if (!playing && state === 'playing') {
      this.pause();
    }
  }

  onReady(): void {
    this.ready = true;
    const item = current();
    // The item may have changed since the player was made with its video: the shown item plays.
    if (!item || this.loadedVideo !== item.sourceId) return this.follow(false);
    this.freshLoad = true;
    const position = target();
    if (position > 0) {
      if (!store().isPlaying) this.player?.mute();
      this.seek(position);
      if (!store().isPlaying) this.pause();
    }
    if (store().isPlaying) {
      this.play();
      this.startStartLoop();
    }
  }

  onStateChange(state: PlayerState): void {
    const item = current();
    const props = this.props();
    const ours = Date.now() - this.ownActionAt < YT_TIMING.ownActionMs;
    if (state === 'playing') {
      if (!item) return this.pause();
      pauseOtherProviders('youtube');
      playbackKeepAlive();
      if (this.freshLoad) {
        this.freshLoad = false;
        if (offTarget(this.player?.seconds() ?? 0, target(), YT_TIMING.resetToleranceS)) this.seek(target());
        props.onProviderError?.(item.id, null);
      }
      if (!ours && props.isVisible && !store().isPlaying) props.onLocalPlay?.();
    } else if (state === 'paused') {
      if (!ours && props.isVisible && store().isPlaying && item) props.onLocalPause?.();
    } else if (state === 'ended') {
      if (item) props.onEnded?.();
    } else if (needsKick(state) && wanted()) {
      this.kick();
    }
  }

  /** The periodic look at the player: its position for the page, alignment, and local seeks. */
  check(): void {
    const player = this.player;
    if (!player || !this.ready || document.visibilityState === 'hidden') return;
    const seconds = player.seconds();
    if (typeof seconds !== 'number' || !Number.isFinite(seconds)) return;
    const positionMs = Math.round(seconds * 1_000);
    this.showPosition(positionMs);
    const item = current();
    const state = player.state();
    if (!item || this.loadedVideo !== item.sourceId || (state !== 'playing' && state !== 'paused')) {
      this.seeks.forget();
      return;
    }
    const playing = state === 'playing';
    if (playing) playbackKeepAlive();
    const local = { itemId: item.id, playing, positionMs };
    this.reportAlignment(isAligned(local, store()));
    const now = Date.now();
    const seek = this.seeks.sample(now, local, now - this.ownActionAt < YT_TIMING.ownActionMs);
    if (seek !== null) this.props().onLocalSeek?.(seek);
  }

  /** Another provider started: this one goes quiet. */
  pauseIfPlaying(): void {
    if (this.player && this.ready && this.player.state() === 'playing') this.pause();
  }

  dispose(): void {
    this.stopStartLoop();
    this.player?.destroy();
    this.player = null;
  }
}
