import { useEffect, useRef, useState } from 'preact/hooks';
import type { PlaybackState, PlaylistItem } from '../../../../shared/api/records';
import {
  loadSoundCloudApi,
  loadYouTubeApi,
  soundCloudTrackUrl,
  soundCloudWidgetUrl,
  YOUTUBE_EMBED_HOST,
} from '../../../players/vendorScripts';
import { youtubeApi } from '../../../players/youtubeTypes';
import { useRouter } from '../../../../shared/router/components';
import { roomPath } from '../../../../shared/storage/reminder';
import { livePosition } from '../../../playback/store';
import { useRoomPreviewStore, type PreviewRoom } from '../../../playback/preview';
import { useVolumeStore } from '../../../playback/volume';
import { isWatchRoom } from '../../roomWords';

interface PreviewAnswer {
  item: PlaylistItem | null;
  playing: boolean;
  /** Where to start, at `at` on the page clock. */
  positionMs: number;
  at: number;
}

/** What the room plays, from "/resources/playbacks" (fresh), or null when it cannot be told. */
export function previewOf(
  room: PreviewRoom,
  state: PlaybackState | null | undefined,
  now = Date.now(),
): PreviewAnswer | null {
  if (state === undefined) return null;
  const item = state?.currentPlaylistItem ?? room.currentPlaylistItem ?? null;
  const playing = state ? state.isPlaying : true;
  const positionMs = livePosition(item, playing, state?.positionMs ?? 0, now, now);
  return { item, playing, positionMs, at: now };
}

type SCWidget = {
  bind(e: string, f: () => void): void;
  unbind(e: string): void;
  setVolume(v: number): void;
  seekTo(ms: number): void;
  play(): void;
};
type SCApi = ((frame: HTMLIFrameElement) => SCWidget) & { Events: Record<string, string> };

function PreviewPlayer({ answer, onEnd }: { answer: PreviewAnswer; onEnd(): void }) {
  const host = useRef<HTMLDivElement>(null);
  const frame = useRef<HTMLIFrameElement>(null);
  const volume = useVolumeStore((s) => s.volume);
  // Set once the player is ready: later levels reach it too.
  const setLevel = useRef<((level: number) => void) | null>(null);
  const item = answer.item!;
  // The room's position when the answer came, plus what has played since (counted once).
  const start = () => livePosition(item, answer.playing, answer.positionMs, answer.at) / 1_000;

  useEffect(() => {
    let player: { destroy(): void } | null = null;
    let unbind = () => {};
    let stopped = false;
    if (item.sourceType === 'youtube') {
      loadYouTubeApi().then(() => {
        const api = youtubeApi();
        if (stopped || !api || !host.current) return;
        const element = document.createElement('div');
        host.current.replaceChildren(element);
        player = new api.Player(element, {
          host: YOUTUBE_EMBED_HOST,
          videoId: item.sourceId,
          width: '100%',
          height: '100%',
          playerVars: {
            autoplay: 1,
            controls: 1,
            disablekb: 0,
            enablejsapi: 1,
            fs: 1,
            modestbranding: 1,
            rel: 0,
            playsinline: 1,
            origin: location.origin,
          },
          events: {
            onReady: (event) => {
              setLevel.current = (level) => event.target.setVolume(level);
              event.target.setVolume(useVolumeStore.getState().volume);
              event.target.seekTo(start(), true);
              event.target.playVideo();
            },
            onStateChange: (event) => event.data === 0 && onEnd(),
            onError: onEnd,
          },
        });
      }, onEnd);
    } else {
      loadSoundCloudApi().then(() => {
        const api = (window as Window & { SC?: { Widget?: SCApi } }).SC?.Widget;
        if (stopped || !api || !frame.current) return;
        const widget = api(frame.current);
        widget.bind(api.Events.READY!, () => {
          setLevel.current = (level) => widget.setVolume(level);
          widget.setVolume(useVolumeStore.getState().volume);
          widget.seekTo(start() * 1_000);
          widget.play();
        });
        widget.bind(api.Events.FINISH!, onEnd);
        widget.bind(api.Events.ERROR!, onEnd);
        // The frame and its widget stay for the next item, which binds its own listeners.
        unbind = () =>
          [api.Events.READY!, api.Events.FINISH!, api.Events.ERROR!].forEach((event) => widget.unbind(event));
      }, onEnd);
    }
    return () => {
      stopped = true;
      setLevel.current = null;
      player?.destroy();
      try {
        unbind();
      } catch {
        // The widget went with its frame.
      }
    };
  }, [item.id]);

  useEffect(() => {
    try {
      setLevel.current?.(volume);
    } catch {
      // A player on its way out takes no level; the next one starts at the stored one.
    }
  }, [volume]);

  if (item.sourceType === 'youtube')
    return <div ref={host} class="aspect-video w-full" data-preview-player="youtube" data-volume={volume} />;
  const src = soundCloudWidgetUrl(soundCloudTrackUrl(item, false), {
    auto_play: 'true',
    hide_related: 'true',
    show_comments: 'false',
    show_reposts: 'false',
    show_teaser: 'false',
    show_user: 'true',
    show_artwork: 'true',
    visual: 'true',
  });
  return <iframe ref={frame} title="SoundCloud player" allow="autoplay" class="h-40 w-full" src={src} />;
}

/** Plays what a room plays without joining it; the room's own players go silent meanwhile. */
export function RoomPreviewPanel() {
  const room = useRoomPreviewStore((s) => s.room);
  const close = useRoomPreviewStore((s) => s.close);
  const router = useRouter();
  const [answer, setAnswer] = useState<PreviewAnswer | null | undefined>(undefined);
  const [loads, setLoads] = useState(0);

  useEffect(() => {
    if (!room) return;
    const fetcher = router.createFetcher();
    void fetcher
      .load(`/resources/playbacks?ids=${encodeURIComponent(room.id)}&fresh=1`)
      .then(() => {
        const data = fetcher.getSnapshot().data as { states?: Record<string, PlaybackState | null> } | undefined;
        setAnswer(data?.states ? previewOf(room, data.states[room.id] ?? null) : null);
      })
      .finally(() => fetcher.dispose());
  }, [room?.id, loads]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => event.key === 'Escape' && close();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [close]);

  if (!room) return null;
  const kind = isWatchRoom(room.roomType) ? 'video' : 'song';
  const join = () => {
    close();
    void router.navigate(roomPath(room.id));
  };
  return (
    <aside
      aria-label="Room preview"
      class="mx-3 mb-3 flex w-[24rem] max-w-[calc(100%-1.5rem)] flex-col gap-2.5 self-end rounded-xl border border-[var(--theme-border)] bg-[var(--theme-bg-surface)] p-3 shadow-2xl"
      data-room-preview={room.id}
    >
      <header>
        <p class="truncate font-semibold">{room.name}</p>
        <p class="text-xs text-[var(--theme-text-muted)]">Previewing · you haven’t joined</p>
      </header>
      {answer === undefined ? null : answer === null ? (
        <>
          <p>Preview unavailable</p>
          <p class="text-sm opacity-70">This room can’t be previewed. Join it to listen.</p>
        </>
      ) : answer.item ? (
        <>
          <PreviewPlayer answer={answer} onEnd={() => setLoads((n) => n + 1)} />
          <p class="text-sm">
            {answer.item.title}
            <span class="opacity-70">{` · ${answer.item.publisher ?? 'Unknown artist'}${answer.playing ? '' : ' · Paused in room'}`}</span>
          </p>
        </>
      ) : (
        <>
          <p>Nothing is playing</p>
          <p class="text-sm opacity-70">{`Join to add the first ${kind}.`}</p>
        </>
      )}
      <div class="flex justify-end gap-2">
        <button
          type="button"
          class="h-8 rounded-md border border-[var(--theme-border)] px-3 text-sm hover:bg-[var(--theme-bg-hover)]"
          title="Stop preview (Esc)"
          onClick={close}
        >
          Stop preview
        </button>
        <button
          type="button"
          class="h-8 rounded-md bg-[var(--theme-accent-strong)] px-3 text-sm font-medium text-white"
          onClick={join}
        >
          Join Room
        </button>
      </div>
    </aside>
  );
}
