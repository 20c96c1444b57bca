import { useEffect, useRef, useState } from 'preact/hooks';
import type { PlaylistItem } from '../../shared/api/records';
import { firstPaintWait } from '../room/firstPaint';
import { usePlaybackStore } from '../playback/store';
import { registerPauser, type ProviderPlayerProps } from './contract';
import { followPlayback, isItemOf } from './core/target';
import { replaceFrameLocation, setWidgetVolume, SoundCloudAdapter } from './soundCloudAdapter';
import { SC_TIMING, SoundCloudFollower } from './soundCloudFollower';
import { loadSoundCloudApi, soundCloudTrackUrl, soundCloudWidgetUrl } from './vendorScripts';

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

/** The SoundCloud items of the room, kept at the room's position. */
export function SoundCloudPlayer(props: ProviderPlayerProps) {
  const frame = useRef<HTMLIFrameElement>(null);
  const box = useRef<HTMLDivElement>(null);
  const propsRef = useRef(props);
  propsRef.current = props;
  const [address, setAddress] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);
  const item = usePlaybackStore((s) => s.currentPlaylistItem);
  const shownItem = isItemOf('soundcloud', item) ? item : (props.preloadPlaylistItem ?? null);

  // The frame gets its first address only after the first paint; later tracks replace it.
  useEffect(() => {
    let stopped = false;
    void firstPaintWait().then(() => {
      if (stopped) return;
      const s = usePlaybackStore.getState();
      const first = isItemOf('soundcloud', s.currentPlaylistItem)
        ? s.currentPlaylistItem
        : (propsRef.current.preloadPlaylistItem ?? null);
      if (first) setAddress(widgetAddress(first, s.isPlaying && isItemOf('soundcloud', s.currentPlaylistItem)));
    });
    return () => {
      stopped = true;
    };
  }, [shownItem !== null]);

  useEffect(() => {
    if (!address) return;
    let disposed = false;
    const timers: ReturnType<typeof setInterval>[] = [];
    const follower = new SoundCloudFollower(() => propsRef.current, {
      showPosition: (ms) => box.current?.setAttribute('data-provider-position-ms', String(ms)),
      changeTrack: (next, autoPlay) => replaceFrameLocation(frame.current, widgetAddress(next, autoPlay)),
    });

    loadSoundCloudApi().then(
      () => {
        if (disposed) return;
        const s = usePlaybackStore.getState();
        follower.startWith(
          isItemOf('soundcloud', s.currentPlaylistItem) ? s.currentPlaylistItem : propsRef.current.preloadPlaylistItem,
        );
        const widget = frame.current && SoundCloudAdapter.attach(frame.current);
        if (widget) follower.attach(widget);
        else setFailed(true);
        timers.push(setInterval(() => follower.checkProgress(), SC_TIMING.progressMs));
        timers.push(setInterval(() => follower.checkAlignment(), SC_TIMING.alignmentMs));
        if (propsRef.current.autoplayOnly) timers.push(setInterval(() => follower.kick(), SC_TIMING.kickMs));
      },
      () => !disposed && setFailed(true),
    );

    const unregister = registerPauser('soundcloud', () => follower.pause());
    const unsubscribe = followPlayback((reset) => follower.follow(reset));

    return () => {
      disposed = true;
      unsubscribe();
      unregister();
      for (const timer of timers) clearInterval(timer);
      follower.dispose();
    };
  }, [address]);

  useEffect(() => {
    // Volume changes reach the widget at once.
    if (frame.current && address) setWidgetVolume(frame.current, props.volume);
  }, [props.volume, address]);

  return (
    <div
      ref={box}
      class={
        props.fill ? 'relative flex h-full w-full flex-col items-center justify-center gap-5 p-6' : 'relative w-full'
      }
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
      {failed ? (
        <p role="alert" class="text-sm">
          Failed to load SoundCloud player
        </p>
      ) : null}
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
