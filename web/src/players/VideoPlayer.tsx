import { useEffect, useRef, useState } from 'preact/hooks';
import type { PlaylistItem } from '../api/records';
import { playbackKeepAlive } from '../playback/keepAlive';
import { usePlaybackStore } from '../playback/store';
import {
  ALIGNMENT_WINDOW_MS,
  debugLog,
  normaliseErrorCode,
  pauseOtherProviders,
  playbackUnlocked,
  registerPauser,
  type ProviderPlayerProps,
} from './contract';
import { PlayerOverlay } from './PlayerOverlay';
import { loadYouTubeApi, YOUTUBE_EMBED_HOST } from './vendorScripts';
import { youtubeApi, YT_STATE, type YouTubePlayer } from './youtubeTypes';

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

const IFRAME_ALLOW = 'accelerometer; autoplay; clipboard-write; encrypted-media; gyroscope; picture-in-picture; web-share';

const isYouTube = (item: PlaylistItem | null | undefined): item is PlaylistItem => item?.sourceType === 'youtube';

function playerVars(): Record<string, string | number> {
  return {
    enablejsapi: 1,
    controls: 1,
    disablekb: 0,
    fs: 1,
    autoplay: 0,
    modestbranding: 1,
    rel: 0,
    playsinline: 1,
    origin: location.origin,
  };
}

/** Calls into the vendor player; a throwing call is logged and the next tick tries again. */
function safely<T>(run: () => T): T | undefined {
  try {
    return run();
  } catch (error) {
    debugLog('youtube player call failed', error);
    return undefined;
  }
}

/** The YouTube items of the room, kept at the room's position. */
export function VideoPlayer(props: ProviderPlayerProps) {
  const host = useRef<HTMLDivElement>(null);
  const box = useRef<HTMLDivElement>(null);
  const propsRef = useRef(props);
  propsRef.current = props;
  const [status, setStatus] = useState<'loading' | 'ready' | 'failed'>('loading');
  const [error, setError] = useState<{ code: string; videoId: string; itemId: string } | null>(null);
  const [generation, setGeneration] = useState(0);
  const currentId = usePlaybackStore((s) => s.currentPlaylistItem?.id ?? null);
  // Set while a player is ready, so a later level reaches the playing video.
  const volumeSink = useRef<(() => void) | null>(null);

  useEffect(() => {
    let disposed = false;
    let player: YouTubePlayer | null = null;
    let ready = false;
    let loadedVideo: string | null = null;
    let freshLoad = false;
    let ownActionAt = 0;
    let kicks = 0;
    let lastKick = 0;
    let lastSample: { at: number; position: number; playing: boolean; item: string } | null = null;
    let lastSeekReport = 0;
    let startLoop: ReturnType<typeof setInterval> | null = null;
    const store = usePlaybackStore.getState;

    const current = () => store().currentPlaylistItem;
    const shouldPlay = () => isYouTube(current()) && store().isPlaying;
    const target = () => store().getActualPositionMs() / 1_000;

    const applyVolume = () => {
      if (!player) return;
      const level = propsRef.current.volume;
      safely(() => player!.setVolume(level));
      if (level > 0 && (propsRef.current.allowUnmutedAutoplay || playbackUnlocked())) safely(() => player!.unMute());
      else safely(() => player!.mute());
    };
    const play = () => {
      ownActionAt = Date.now();
      applyVolume();
      safely(() => player!.playVideo());
    };
    const pause = () => {
      ownActionAt = Date.now();
      safely(() => player!.pauseVideo());
    };
    const seek = (seconds: number) => {
      ownActionAt = Date.now();
      lastSample = null;
      safely(() => player!.seekTo(seconds, true));
    };
    const load = (item: PlaylistItem, playing: boolean) => {
      ownActionAt = Date.now();
      loadedVideo = item.sourceId;
      freshLoad = true;
      lastSample = null;
      kicks = 0;
      const options = { videoId: item.sourceId, startSeconds: target() };
      safely(() => (playing ? player!.loadVideoById(options) : player!.cueVideoById(options)));
    };

    const kick = () => {
      const item = current();
      const now = Date.now();
      if (!player || !isYouTube(item) || now - lastKick < YT_TIMING.kickGapMs) return;
      if (!propsRef.current.autoplayOnly && kicks >= YT_TIMING.kickLimit) return;
      lastKick = now;
      kicks += 1;
      applyVolume();
      if (loadedVideo !== item.sourceId) load(item, true);
      play();
    };

    const stopStartLoop = () => {
      if (startLoop) clearInterval(startLoop);
      startLoop = null;
    };
    const startStartLoop = () => {
      if (startLoop || !shouldPlay()) return;
      startLoop = setInterval(() => {
        if (!player || !shouldPlay()) return stopStartLoop();
        const state = safely(() => player!.getPlayerState());
        if (state === YT_STATE.playing) return stopStartLoop();
        if (state === YT_STATE.buffering) return;
        if (state === YT_STATE.paused) return play();
        kick();
      }, YT_TIMING.startLoopMs);
    };

    const follow = (reset: boolean) => {
      if (!player || !ready) return;
      const item = current();
      if (!isYouTube(item)) {
        if (safely(() => player!.getPlayerState()) === YT_STATE.playing) pause();
        stopStartLoop();
        // The next YouTube item of the queue waits cued, so it starts at once when its turn comes.
        const next = propsRef.current.preloadPlaylistItem;
        if (isYouTube(next) && loadedVideo !== next.sourceId) {
          loadedVideo = next.sourceId;
          safely(() => player!.cueVideoById({ videoId: next.sourceId, startSeconds: 0 }));
        }
        return;
      }
      const wanted = shouldPlay();
      if (loadedVideo !== item.sourceId) {
        load(item, wanted);
      } else {
        const off = Math.abs((safely(() => player!.getCurrentTime()) ?? 0) - target());
        if (off > (reset ? YT_TIMING.resetToleranceS : YT_TIMING.stateToleranceS)) seek(target());
      }
      const state = safely(() => player!.getPlayerState());
      if (wanted && state !== YT_STATE.playing) {
        play();
        startStartLoop();
      } else if (!wanted && state === YT_STATE.playing) {
        pause();
      }
    };

    const onReady = () => {
      if (disposed) return;
      ready = true;
      volumeSink.current = applyVolume;
      setStatus('ready');
      const item = current();
      // The item may have changed since the player was made with its video: the shown item plays.
      if (!isYouTube(item) || loadedVideo !== item.sourceId) return follow(false);
      freshLoad = true;
      const position = target();
      if (position > 0) {
        if (!store().isPlaying) safely(() => player!.mute());
        seek(position);
        if (!store().isPlaying) pause();
      }
      if (store().isPlaying) {
        play();
        startStartLoop();
      }
    };

    const onStateChange = (state: number) => {
      const item = current();
      const ours = Date.now() - ownActionAt < YT_TIMING.ownActionMs;
      if (state === YT_STATE.playing) {
        if (!isYouTube(item)) return pause();
        pauseOtherProviders('youtube');
        playbackKeepAlive();
        if (freshLoad) {
          freshLoad = false;
          const off = Math.abs((safely(() => player!.getCurrentTime()) ?? 0) - target());
          if (off > YT_TIMING.resetToleranceS) seek(target());
          propsRef.current.onProviderError?.(item.id, null);
        }
        if (!ours && propsRef.current.isVisible && !store().isPlaying) propsRef.current.onLocalPlay?.();
      } else if (state === YT_STATE.paused) {
        if (!ours && propsRef.current.isVisible && store().isPlaying && isYouTube(item)) propsRef.current.onLocalPause?.();
      } else if (state === YT_STATE.ended) {
        if (isYouTube(item)) propsRef.current.onEnded?.();
      } else if ((state === YT_STATE.cued || state === YT_STATE.unstarted) && shouldPlay()) {
        kick();
      }
    };

    const check = setInterval(() => {
      if (!player || !ready || document.visibilityState === 'hidden') return;
      const seconds = safely(() => player!.getCurrentTime());
      if (typeof seconds !== 'number' || !Number.isFinite(seconds)) return;
      const position = Math.round(seconds * 1_000);
      box.current?.setAttribute('data-provider-position-ms', String(position));
      const item = current();
      const state = safely(() => player!.getPlayerState());
      if (!isYouTube(item) || loadedVideo !== item.sourceId || (state !== YT_STATE.playing && state !== YT_STATE.paused)) {
        lastSample = null;
        return;
      }
      const playing = state === YT_STATE.playing;
      if (playing) playbackKeepAlive();
      const s = store();
      const authoritative = s.authoritativePlayback;
      const isAligned =
        authoritative.currentPlaylistItem?.id === item.id &&
        authoritative.isPlaying === playing &&
        Math.abs(position - s.getAuthoritativePositionMs()) <= ALIGNMENT_WINDOW_MS;
      // Reported on every check: the room's state may have moved to match (or away) meanwhile.
      propsRef.current.onLocalAlignmentChange?.(isAligned);
      const now = Date.now();
      if (lastSample && lastSample.item === item.id) {
        const expected = lastSample.position + (lastSample.playing ? now - lastSample.at : 0);
        const ours = now - ownActionAt < YT_TIMING.ownActionMs;
        if (!ours && Math.abs(position - expected) >= YT_TIMING.seekJumpMs && now - lastSeekReport >= YT_TIMING.seekReportGapMs) {
          lastSeekReport = now;
          propsRef.current.onLocalSeek?.(position);
        }
      }
      lastSample = { at: now, position, playing, item: item.id };
    }, YT_TIMING.checkMs);

    const unregister = registerPauser('youtube', () => {
      if (player && ready && safely(() => player!.getPlayerState()) === YT_STATE.playing) pause();
    });

    let lastUpdatedAt = store().updatedAt;
    let lastReset = store().resetVersion;
    let lastPlaying = store().isPlaying;
    let lastItem = current()?.id ?? null;
    const unsubscribe = usePlaybackStore.subscribe((s) => {
      const reset = s.resetVersion !== lastReset;
      const changed = reset || s.updatedAt !== lastUpdatedAt || s.isPlaying !== lastPlaying || (s.currentPlaylistItem?.id ?? null) !== lastItem;
      lastUpdatedAt = s.updatedAt;
      lastReset = s.resetVersion;
      lastPlaying = s.isPlaying;
      lastItem = s.currentPlaylistItem?.id ?? null;
      if (changed) follow(reset);
    });

    setStatus('loading');
    loadYouTubeApi().then(
      () => {
        const api = youtubeApi();
        if (disposed || !host.current) return;
        if (!api?.Player) return setStatus('failed');
        const element = document.createElement('div');
        host.current.replaceChildren(element);
        const item = current();
        const options: ConstructorParameters<typeof api.Player>[1] = {
          host: YOUTUBE_EMBED_HOST,
          width: '100%',
          height: '100%',
          playerVars: playerVars(),
          events: {
            onReady,
            onStateChange: (event) => onStateChange(Number(event.data)),
            onError: (event) => {
              const failed = current();
              const code = normaliseErrorCode(event.data, 'youtube_error');
              if (isYouTube(failed)) {
                setError({ code, videoId: failed.sourceId, itemId: failed.id });
                propsRef.current.onProviderError?.(failed.id, code);
              }
            },
          },
        };
        if (isYouTube(item)) options.videoId = item.sourceId;
        loadedVideo = options.videoId ?? null;
        try {
          player = new api.Player(element, options);
          const frame = host.current.querySelector('iframe');
          if (frame) {
            frame.setAttribute('allow', IFRAME_ALLOW);
            frame.setAttribute('allowfullscreen', '');
            frame.setAttribute('referrerpolicy', 'strict-origin-when-cross-origin');
            frame.title = 'YouTube video player';
          }
        } catch (failure) {
          debugLog('youtube player failed', failure);
          setStatus('failed');
        }
      },
      () => !disposed && setStatus('failed'),
    );

    return () => {
      disposed = true;
      volumeSink.current = null;
      unsubscribe();
      unregister();
      clearInterval(check);
      stopStartLoop();
      safely(() => player?.destroy());
      player = null;
    };
  }, [generation]);

  useEffect(() => volumeSink.current?.(), [props.volume]);

  // The overlay belongs to the item that failed: it goes once another item is current.
  useEffect(() => {
    if (error && error.itemId !== currentId) setError(null);
  }, [currentId, error]);

  const reload = () => {
    const item = usePlaybackStore.getState().currentPlaylistItem;
    setError(null);
    setGeneration((n) => n + 1);
    if (item) props.onProviderError?.(item.id, null);
  };

  return (
    <div ref={box} class={`relative ${props.fill ? 'h-full w-full' : 'aspect-video w-full'}`} data-player="youtube" hidden={!props.isVisible}>
      <div ref={host} class="absolute inset-0" />
      {status === 'loading' ? <p class="absolute inset-0 grid place-items-center text-sm">Loading player...</p> : null}
      {status === 'failed' ? <p role="alert" class="absolute inset-0 grid place-items-center text-sm">Failed to load video player</p> : null}
      {error && error.itemId === currentId ? <PlayerOverlay code={error.code} videoId={error.videoId} onReload={reload} /> : null}
    </div>
  );
}
