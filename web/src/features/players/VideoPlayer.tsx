import { useEffect, useRef, useState } from 'preact/hooks';
import { usePlaybackStore } from '../playback/store';
import { debugLog, normaliseErrorCode, registerPauser, type ProviderPlayerProps } from './contract';
import { followPlayback, ownItem } from './core/target';
import { PlayerOverlay } from './PlayerOverlay';
import { loadYouTubeApi } from './vendorScripts';
import { YouTubeAdapter } from './youtubeAdapter';
import { YouTubeFollower, YT_TIMING } from './youtubeFollower';
import { youtubeApi } from './youtubeTypes';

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
    const follower = new YouTubeFollower(
      () => propsRef.current,
      (ms) => box.current?.setAttribute('data-provider-position-ms', String(ms)),
    );
    const check = setInterval(() => follower.check(), YT_TIMING.checkMs);
    const unregister = registerPauser('youtube', () => follower.pauseIfPlaying());
    const unsubscribe = followPlayback((reset) => follower.follow(reset));

    setStatus('loading');
    loadYouTubeApi().then(
      () => {
        const api = youtubeApi();
        if (disposed || !host.current) return;
        if (!api?.Player) return setStatus('failed');
        const videoId = ownItem('youtube', usePlaybackStore.getState())?.sourceId ?? null;
        follower.makingWith(videoId);
        try {
          const player = YouTubeAdapter.mount(api, host.current, videoId, {
            onReady: () => {
              if (disposed) return;
              volumeSink.current = () => follower.applyVolume();
              setStatus('ready');
              follower.onReady();
            },
            onStateChange: (state) => follower.onStateChange(state),
            onError: (data) => {
              const failed = ownItem('youtube', usePlaybackStore.getState());
              const code = normaliseErrorCode(data, 'youtube_error');
              if (failed) {
                setError({ code, videoId: failed.sourceId, itemId: failed.id });
                propsRef.current.onProviderError?.(failed.id, code);
              }
            },
          });
          follower.attach(player);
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
      follower.dispose();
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
    <div
      ref={box}
      class={`relative ${props.fill ? 'h-full w-full' : 'aspect-video w-full'}`}
      data-player="youtube"
      hidden={!props.isVisible}
    >
      <div ref={host} class="absolute inset-0" />
      {status === 'loading' ? <p class="absolute inset-0 grid place-items-center text-sm">Loading player...</p> : null}
      {status === 'failed' ? (
        <p role="alert" class="absolute inset-0 grid place-items-center text-sm">
          Failed to load video player
        </p>
      ) : null}
      {error && error.itemId === currentId ? (
        <PlayerOverlay code={error.code} videoId={error.videoId} onReload={reload} />
      ) : null}
    </div>
  );
}
