import type { PlaylistItem } from '../../shared/api/records';
import { playbackKeepAlive } from '../playback/keepAlive';
import { usePlaybackStore } from '../playback/store';
import {
  ALIGNMENT_WINDOW_MS,
  debugLog,
  normaliseErrorCode,
  pauseOtherProviders,
  type ProviderPlayerProps,
} from './contract';
import { alignmentReporter, isAligned } from './core/alignment';
import { ProgressWatch } from './core/progress';
import { offTarget, ownItem, SeekAttempts, shouldPlay } from './core/target';
import type { SoundCloudAdapter } from './soundCloudAdapter';
import { soundCloudTrackUrl } from './vendorScripts';

export const SC_TIMING = {
  progressMs: 500,
  progressAbandonMs: 2_000,
  progressStepMaxMs: 1_000,
  alignmentMs: 2_000,
  quietMs: 4_000,
  seekGapMs: 4_000,
  seekMinGapMs: 1_000,
  seekAttempts: 3,
  kickMs: 1_500,
  resumeMs: 350,
  warmUpMs: 100,
  startGraceMs: 10_000,
};

const store = usePlaybackStore.getState;
const current = () => ownItem('soundcloud', store());
const wanted = () => shouldPlay('soundcloud', store());

export interface SoundCloudFrame {
  /** Where the position is shown for the page. */
  showPosition(ms: number): void;
  /** Loads another track's address into the same frame; returns what went wrong, or null. */
  changeTrack(item: PlaylistItem, autoPlay: boolean): string | null;
}

/**
 * Keeps the SoundCloud widget at the room's position: follows each new state with a few spaced
 * re-seeks, tells real play from a claimed one, checks alignment and retries starting. It drives the
 * widget only through its adapter.
 */
export class SoundCloudFollower {
  private widget: SoundCloudAdapter | null = null;
  private track: string | null = null;
  private readonly progress = new ProgressWatch({
    abandonMs: SC_TIMING.progressAbandonMs,
    stepMaxMs: SC_TIMING.progressStepMaxMs,
  });
  private readonly seeks = new SeekAttempts({
    attempts: SC_TIMING.seekAttempts,
    gapMs: SC_TIMING.seekGapMs,
    minGapMs: SC_TIMING.seekMinGapMs,
  });
  private readonly reportAlignment = alignmentReporter(2, (aligned) => this.props().onLocalAlignmentChange?.(aligned));
  private quietUntil = 0;
  private warmedUp = false;
  private readonly delays = new Set<ReturnType<typeof setTimeout>>();

  constructor(
    private readonly props: () => ProviderPlayerProps,
    private readonly frame: SoundCloudFrame,
  ) {}

  private later(run: () => void, ms: number): void {
    const timer = setTimeout(() => {
      this.delays.delete(timer);
      run();
    }, ms);
    this.delays.add(timer);
  }

  private applyVolume(): void {
    this.widget?.setVolume(this.props().volume);
  }

  private seek(ms: number): void {
    const now = Date.now();
    this.seeks.seeked(now);
    this.quietUntil = now + SC_TIMING.quietMs;
    this.progress.restart();
    this.widget?.seek(ms);
  }

  /** The track the widget was given first (null: none). */
  startWith(item: PlaylistItem | null | undefined): void {
    this.track = item ? soundCloudTrackUrl(item) : null;
  }

  private changeTrack(next: PlaylistItem): void {
    const url = soundCloudTrackUrl(next);
    if (url === this.track) return;
    this.track = url;
    this.progress.newTrack();
    // The same widget plays the new address; its listeners stay bound.
    const problem = this.frame.changeTrack(next, wanted());
    if (problem) debugLog(problem);
  }

  /** A new state or reset of the room. */
  follow(reset: boolean): void {
    const widget = this.widget;
    if (!widget) return;
    const item = current();
    if (!item) return widget.pause();
    if (soundCloudTrackUrl(item) !== this.track) return this.changeTrack(item);
    this.seeks.renew();
    if (reset) {
      this.seeks.settle();
      this.seek(store().getActualPositionMs());
    }
    if (wanted()) {
      this.applyVolume();
      widget.play();
    } else {
      widget.pause();
    }
  }

  /** Seeks toward the computed position once the track really plays (or the room is paused). */
  private correct(): void {
    const widget = this.widget;
    if (!widget || !this.seeks.due || !current()) return;
    if (!this.progress.playing && store().isPlaying) return;
    if (!this.seeks.mayCheck(Date.now())) return;
    widget.position((position) => {
      const target = store().getActualPositionMs();
      if (offTarget(position, target, ALIGNMENT_WINDOW_MS)) this.seek(target);
      else this.seeks.settle();
    });
  }

  /** The periodic progress check. */
  checkProgress(): void {
    const widget = this.widget;
    if (!widget) return;
    const token = this.progress.begin(Date.now());
    if (token === null) return;
    widget.paused((paused) => {
      this.widget?.position((position) => {
        const answer = this.progress.answer(token, paused, position);
        if (answer === 'stale') return;
        this.frame.showPosition(Math.round(position));
        if (answer === 'started') document.documentElement.dataset.playbackGestureUnlocked = 'true';
        this.correct();
      });
    });
  }

  /** The periodic alignment check, outside the quiet time after a seek. */
  checkAlignment(): void {
    const widget = this.widget;
    if (!widget || document.visibilityState === 'hidden' || Date.now() < this.quietUntil) return;
    const item = current();
    if (!item) return;
    widget.position((positionMs) => {
      this.reportAlignment(isAligned({ itemId: item.id, playing: this.progress.playing, positionMs }, store()));
    });
  }

  /** The desktop edition's start retry: a play while it should play but does not progress. */
  kick(): void {
    if (wanted() && !this.progress.playing) this.widget?.play();
  }

  /** Another provider started: this one goes quiet. */
  pause(): void {
    this.widget?.pause();
  }

  /** Binds the widget's listeners, one set per widget. */
  attach(widget: SoundCloudAdapter): void {
    this.widget = widget;
    widget.on('READY', () => {
      if (wanted()) {
        this.applyVolume();
        this.widget?.play();
      } else if (!this.warmedUp && this.props().allowUnmutedAutoplay) {
        // A silent start once lets later starts happen without a click.
        this.warmedUp = true;
        this.widget?.setVolume(0);
        this.widget?.play();
      }
      this.seeks.renew();
    });
    widget.on('PLAY', () => {
      const item = current();
      if (!wanted()) {
        this.widget?.setVolume(0);
        if (this.warmedUp) this.later(() => !wanted() && this.widget?.pause(), SC_TIMING.warmUpMs);
        else this.widget?.pause();
        return;
      }
      if (item) this.props().onProviderError?.(item.id, null);
      pauseOtherProviders('soundcloud');
      this.applyVolume();
    });
    widget.on('PAUSE', () => {
      if (wanted()) this.later(() => wanted() && this.widget?.play(), SC_TIMING.resumeMs);
    });
    widget.on('SEEK', () => {
      this.quietUntil = Date.now() + SC_TIMING.quietMs;
      this.progress.restart();
    });
    widget.on('FINISH', () => {
      if (current()) this.props().onEnded?.();
    });
    widget.on('PLAY_PROGRESS', (data) => {
      const position = (data as { currentPosition?: number } | undefined)?.currentPosition;
      if (typeof position === 'number') this.frame.showPosition(Math.round(position));
      if (this.progress.playing) playbackKeepAlive();
    });
    widget.on('ERROR', (data) => {
      const item = current();
      if (item) this.props().onProviderError?.(item.id, normaliseErrorCode(data, 'soundcloud_error'));
    });
  }

  dispose(): void {
    for (const timer of this.delays) clearTimeout(timer);
    this.widget?.unbindAll();
    this.widget = null;
  }
}
