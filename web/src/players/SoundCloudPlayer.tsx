import { useEffect, useRef, useState } from 'preact/hooks';
import type { PlaylistItem } from '../api/records';
import { firstPaintWait } from '../room/firstPaint';
import { playbackKeepAlive } from '../playback/keepAlive';
import { usePlaybackStore } from '../playback/store';
import {
  ALIGNMENT_WINDOW_MS,
  debugLog,
  normaliseErrorCode,
  pauseOtherProviders,
  registerPauser,
  type ProviderPlayerProps,
} from './contract';
import { loadSoundCloudApi, soundCloudTrackUrl, soundCloudWidgetUrl } from './vendorScripts';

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

interface Widget {
  bind(event: string, listener: (data?: unknown) => void): void;
  unbind(event: string): void;
  play(): void;
  pause(): void;
  seekTo(ms: number): void;
  setVolume(volume: number): void;
  getPosition(callback: (ms: number) => void): void;
  isPaused(callback: (paused: boolean) => void): void;
}

interface WidgetApi {
  (frame: HTMLIFrameElement): Widget;
  Events: Record<'READY' | 'PLAY' | 'PAUSE' | 'FINISH' | 'SEEK' | 'PLAY_PROGRESS' | 'ERROR', string>;
}

const widgetApi = () => (window as Window & { SC?: { Widget?: WidgetApi } }).SC?.Widget ?? null;
const isSoundCloud = (item: PlaylistItem | null | undefined): item is PlaylistItem => item?.sourceType === 'soundcloud';

function widgetAddress(item: PlaylistItem, autoPlay: boolean): string {
  return soundCloudWidgetUrl(soundCloudTrackUrl(item), {
    auto_play: autoPlay ? 'true' : 'false',
    hide_related: true,
    show_artwork: true,
    show_comments: false,
    show_reposts: false,
    show_teaser: false,
    show_user: true,
    single_active: false,
    visual: false,
  });
}

/** Moves the frame to another track without adding a history entry. */
export function replaceFrameLocation(frame: HTMLIFrameElement | null, address: string): string | null {
  if (!frame?.contentWindow) return 'Player frame is unavailable';
  if (!address) return 'Player did not provide a navigation URL';
  try {
    frame.contentWindow.location.replace(address);
    return null;
  } catch {
    return 'Player frame is unavailable';
  }
}

const safely = (run: () => void) => {
  try {
    run();
  } catch (error) {
    debugLog('soundcloud widget call failed', error);
  }
};

/** The SoundCloud items of the room, kept at the room's position. */
export function SoundCloudPlayer(props: ProviderPlayerProps) {
  const frame = useRef<HTMLIFrameElement>(null);
  const box = useRef<HTMLDivElement>(null);
  const propsRef = useRef(props);
  propsRef.current = props;
  const [address, setAddress] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);
  const item = usePlaybackStore((s) => s.currentPlaylistItem);
  const shownItem = isSoundCloud(item) ? item : props.preloadPlaylistItem ?? null;

  // The frame gets its first address only after the first paint; later tracks replace it.
  useEffect(() => {
    let stopped = false;
    void firstPaintWait().then(() => {
      if (stopped) return;
      const s = usePlaybackStore.getState();
      const first = isSoundCloud(s.currentPlaylistItem) ? s.currentPlaylistItem : propsRef.current.preloadPlaylistItem ?? null;
      if (first) setAddress(widgetAddress(first, s.isPlaying && isSoundCloud(s.currentPlaylistItem)));
    });
    return () => {
      stopped = true;
    };
  }, [shownItem !== null]);

  useEffect(() => {
    if (!address) return;
    let disposed = false;
    let widget: Widget | null = null;
    let bound: string[] = [];
    let track: string | null = null;
    let actuallyPlaying = false;
    let progressCount = 0;
    let stillCount = 0;
    let lastPosition: number | null = null;
    let pendingSince: number | null = null;
    let quietUntil = 0;
    let lastSeek = 0;
    let seeks = 0;
    let seekDue = false;
    let misaligned = 0;
    let warmedUp = false;
    const timers: ReturnType<typeof setInterval>[] = [];
    const delays = new Set<ReturnType<typeof setTimeout>>();
    const later = (run: () => void, ms: number) => {
      const timer = setTimeout(() => {
        delays.delete(timer);
        run();
      }, ms);
      delays.add(timer);
    };
    const store = usePlaybackStore.getState;
    const current = () => store().currentPlaylistItem;
    const shouldPlay = () => isSoundCloud(current()) && store().isPlaying;

    const applyVolume = () => widget && safely(() => widget!.setVolume(propsRef.current.volume));
    const restartCounts = () => {
      progressCount = 0;
      stillCount = 0;
      lastPosition = null;
    };
    const seek = (ms: number) => {
      lastSeek = Date.now();
      seeks += 1;
      quietUntil = lastSeek + SC_TIMING.quietMs;
      restartCounts();
      safely(() => widget!.seekTo(ms));
    };

    const changeTrack = (next: PlaylistItem) => {
      const url = soundCloudTrackUrl(next);
      if (url === track) return;
      track = url;
      actuallyPlaying = false;
      restartCounts();
      // The same widget plays the new address; its listeners stay bound.
      const problem = replaceFrameLocation(frame.current, widgetAddress(next, shouldPlay()));
      if (problem) debugLog(problem);
    };

    const follow = (reset: boolean) => {
      if (!widget) return;
      const item = current();
      if (!isSoundCloud(item)) {
        safely(() => widget!.pause());
        return;
      }
      if (soundCloudTrackUrl(item) !== track) return changeTrack(item);
      seeks = 0;
      seekDue = true;
      if (reset) {
        seekDue = false;
        seek(store().getActualPositionMs());
      }
      if (shouldPlay()) {
        applyVolume();
        safely(() => widget!.play());
      } else {
        safely(() => widget!.pause());
      }
    };

    // Seeks toward the computed position once the track really plays (or the room is paused).
    const correct = () => {
      if (!widget || !seekDue || !isSoundCloud(current())) return;
      if (!actuallyPlaying && store().isPlaying) return;
      const now = Date.now();
      if (seeks >= SC_TIMING.seekAttempts) return void (seekDue = false);
      if (seeks > 0 && now - lastSeek < SC_TIMING.seekGapMs) return;
      if (now - lastSeek < SC_TIMING.seekMinGapMs) return;
      widget.getPosition((position) => {
        const wanted = store().getActualPositionMs();
        if (Math.abs(position - wanted) <= ALIGNMENT_WINDOW_MS) seekDue = false;
        else seek(wanted);
      });
    };

    const progress = () => {
      if (!widget) return;
      const now = Date.now();
      if (pendingSince !== null) {
        if (now - pendingSince < SC_TIMING.progressAbandonMs) return;
        pendingSince = null;
        restartCounts();
        actuallyPlaying = false;
      }
      pendingSince = now;
      widget.isPaused((paused) => {
        widget?.getPosition((position) => {
          if (pendingSince !== now) return;
          pendingSince = null;
          box.current?.setAttribute('data-provider-position-ms', String(Math.round(position)));
          const step = lastPosition === null ? 0 : position - lastPosition;
          lastPosition = position;
          if (!paused && step > 0 && step <= SC_TIMING.progressStepMaxMs) {
            stillCount = 0;
            progressCount += 1;
            if (progressCount >= 2 && !actuallyPlaying) {
              actuallyPlaying = true;
              document.documentElement.dataset.playbackGestureUnlocked = 'true';
            }
          } else {
            progressCount = 0;
            stillCount += 1;
            if (paused || stillCount >= 2) actuallyPlaying = false;
          }
          correct();
        });
      });
    };

    const alignment = () => {
      if (!widget || document.visibilityState === 'hidden' || Date.now() < quietUntil) return;
      const item = current();
      if (!isSoundCloud(item)) return;
      widget.getPosition((position) => {
        const s = store();
        const authoritative = s.authoritativePlayback;
        const isAligned =
          authoritative.currentPlaylistItem?.id === item.id &&
          authoritative.isPlaying === actuallyPlaying &&
          Math.abs(position - s.getAuthoritativePositionMs()) <= ALIGNMENT_WINDOW_MS;
        // Reported on every check (the room may have come to match meanwhile); a miss only once repeated.
        if (isAligned) {
          misaligned = 0;
          propsRef.current.onLocalAlignmentChange?.(true);
        } else if (++misaligned >= 2) {
          propsRef.current.onLocalAlignmentChange?.(false);
        }
      });
    };

    // One set of listeners per widget, removed when the player goes.
    const bindWidget = () => {
      const api = widgetApi();
      if (!api || !frame.current) return setFailed(true);
      widget = api(frame.current);
      const events = api.Events;
      bound = Object.values(events);
      widget.bind(events.READY, () => {
        if (shouldPlay()) {
          applyVolume();
          safely(() => widget!.play());
        } else if (!warmedUp && propsRef.current.allowUnmutedAutoplay) {
          // A silent start once lets later starts happen without a click.
          warmedUp = true;
          safely(() => widget!.setVolume(0));
          safely(() => widget!.play());
        }
        seekDue = true;
        seeks = 0;
      });
      widget.bind(events.PLAY, () => {
        const item = current();
        if (!shouldPlay()) {
          safely(() => widget!.setVolume(0));
          if (warmedUp) later(() => !shouldPlay() && safely(() => widget!.pause()), SC_TIMING.warmUpMs);
          else safely(() => widget!.pause());
          return;
        }
        if (isSoundCloud(item)) propsRef.current.onProviderError?.(item.id, null);
        pauseOtherProviders('soundcloud');
        applyVolume();
      });
      widget.bind(events.PAUSE, () => {
        if (shouldPlay()) later(() => shouldPlay() && safely(() => widget!.play()), SC_TIMING.resumeMs);
      });
      widget.bind(events.SEEK, () => {
        quietUntil = Date.now() + SC_TIMING.quietMs;
        restartCounts();
      });
      widget.bind(events.FINISH, () => {
        if (isSoundCloud(current())) propsRef.current.onEnded?.();
      });
      widget.bind(events.PLAY_PROGRESS, (data) => {
        const position = (data as { currentPosition?: number } | undefined)?.currentPosition;
        if (typeof position === 'number') box.current?.setAttribute('data-provider-position-ms', String(Math.round(position)));
        if (actuallyPlaying) playbackKeepAlive();
      });
      widget.bind(events.ERROR, (data) => {
        const item = current();
        if (isSoundCloud(item)) propsRef.current.onProviderError?.(item.id, normaliseErrorCode(data, 'soundcloud_error'));
      });
    };

    loadSoundCloudApi().then(
      () => {
        if (disposed) return;
        const s = store();
        const first = isSoundCloud(s.currentPlaylistItem) ? s.currentPlaylistItem : propsRef.current.preloadPlaylistItem;
        track = first ? soundCloudTrackUrl(first) : null;
        bindWidget();
        timers.push(setInterval(progress, SC_TIMING.progressMs));
        timers.push(setInterval(alignment, SC_TIMING.alignmentMs));
        if (propsRef.current.autoplayOnly) {
          timers.push(setInterval(() => shouldPlay() && !actuallyPlaying && safely(() => widget!.play()), SC_TIMING.kickMs));
        }
      },
      () => !disposed && setFailed(true),
    );

    const unregister = registerPauser('soundcloud', () => widget && safely(() => widget!.pause()));
    let last = { updatedAt: store().updatedAt, reset: store().resetVersion, playing: store().isPlaying, item: current()?.id ?? null };
    const unsubscribe = usePlaybackStore.subscribe((s) => {
      const next = { updatedAt: s.updatedAt, reset: s.resetVersion, playing: s.isPlaying, item: s.currentPlaylistItem?.id ?? null };
      const reset = next.reset !== last.reset;
      const changed = reset || next.updatedAt !== last.updatedAt || next.playing !== last.playing || next.item !== last.item;
      last = next;
      if (changed) follow(reset);
    });

    return () => {
      disposed = true;
      unsubscribe();
      unregister();
      for (const timer of timers) clearInterval(timer);
      for (const timer of delays) clearTimeout(timer);
      const gone = widget;
      if (gone) for (const event of bound) safely(() => gone.unbind(event));
      widget = null;
    };
  }, [address]);

  useEffect(() => {
    // Volume changes reach the widget at once.
    const api = widgetApi();
    if (api && frame.current && address) safely(() => api(frame.current!).setVolume(props.volume));
  }, [props.volume, address]);

  return (
    <div
      ref={box}
      class={props.fill ? 'relative flex h-full w-full flex-col items-center justify-center gap-5 p-6' : 'relative w-full'}
      data-player="soundcloud"
      hidden={!props.isVisible}
    >
      {shownItem?.thumbnailUrl ? (
        <img
          key={shownItem.thumbnailUrl}
          src={shownItem.thumbnailUrl}
          alt=""
          class={`opacity-0 transition-opacity ${props.fill ? 'aspect-square max-h-[55%] min-h-0 rounded-xl object-cover shadow-2xl' : 'mb-2 h-32 w-32 rounded object-cover'}`}
          data-artwork
        />
      ) : null}
      {failed ? <p role="alert" class="text-sm">Failed to load SoundCloud player</p> : null}
      <iframe
        ref={frame}
        id="sc-widget"
        title="SoundCloud player"
        width="100%"
        height="166"
        class={props.fill ? 'max-w-2xl shrink-0 rounded-lg' : undefined}
        scrolling="no"
        frameBorder="0"
        allow="autoplay; encrypted-media"
        src={address ?? undefined}
      />
    </div>
  );
}
