import { lazy, Suspense } from 'preact/compat';
import { pagePlatform, playerKeyCommand } from '../../../../shared/ui/keys';
import { PAGE_COMMAND_EVENT, parsePageCommand, sendPageCommand } from '../../../../shared/desktop/pageCommands';
import { useEffect, useRef, useState } from 'preact/hooks';
import type { PlaylistItem, Source } from '../../../../shared/api/records';
import { useCastHandover } from '../../../cast/handover';
import { useCastStore } from '../../../cast/store';
import { useMediaSession } from '../../../players/mediaSession';
import { loadPlayerModule } from '../../../players/loadPlayer';
import { reportProviderError, requestNext, requestPrevious, skipCurrent } from '../../session';
import { useQueueStore } from '../../stores';
import { seekTo, setPlaying, togglePlaying } from './controls';
import {
  leftRoomReport,
  nowPlayingReport,
  sameReport,
  sendNowPlaying,
  type NowPlayingReport,
} from '../../../playback/nowPlaying';
import { useRoomPreviewStore } from '../../../playback/preview';
import { useResumeRequest } from './resume';
import { usePlayerRights } from './rights';
import { usePlaybackStore } from '../../../playback/store';
import { useVolumeStore } from '../../../playback/volume';

export const END_SKIP_LEAD_MS = 750;
export const HIDDEN_UNLOAD_MS = 30_000;

const VideoPlayer = lazy(() =>
  loadPlayerModule('youtube', () => import('../../../players/VideoPlayer'), 'VideoPlayer'),
);
const SoundCloudPlayer = lazy(() =>
  loadPlayerModule('soundcloud', () => import('../../../players/SoundCloudPlayer'), 'SoundCloudPlayer'),
);

export interface RoomPlayerProps {
  providers: readonly Source[];
  /** The desktop main window (players may unload while hidden there). */
  mainWindow: boolean;
  minimized: boolean;
}

/** When the host's page must skip: 750 ms before the item's end; never for an item without a length. */
export function endSkipAt(item: PlaylistItem | null): number | null {
  return item && item.duration > 0 ? item.duration * 1_000 - END_SKIP_LEAD_MS : null;
}

/** Removes the players once the page stayed hidden 30 s while nothing plays; they return when shown. */
function useHiddenUnload(enabled: boolean): boolean {
  const [unloaded, setUnloaded] = useState(false);
  useEffect(() => {
    if (!enabled) return void setUnloaded(false);
    let timer: ReturnType<typeof setTimeout> | undefined;
    const update = () => {
      clearTimeout(timer);
      if (document.visibilityState === 'hidden') timer = setTimeout(() => setUnloaded(true), HIDDEN_UNLOAD_MS);
      else setUnloaded(false);
    };
    update();
    document.addEventListener('visibilitychange', update);
    return () => {
      clearTimeout(timer);
      document.removeEventListener('visibilitychange', update);
    };
  }, [enabled]);
  return unloaded && enabled;
}

/** The host's page skips once per item at its end; other listeners follow the service. */
function useHostEndSkip(active: boolean): () => void {
  const skippedFor = useRef<string | null>(null);
  const skipOnce = () => {
    const item = usePlaybackStore.getState().currentPlaylistItem;
    if (!active || !item || skippedFor.current === item.id) return;
    skippedFor.current = item.id;
    void skipCurrent(true);
  };
  useEffect(() => {
    if (!active) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const plan = () => {
      clearTimeout(timer);
      const s = usePlaybackStore.getState();
      const at = endSkipAt(s.currentPlaylistItem);
      if (at === null || !s.isPlaying || skippedFor.current === s.currentPlaylistItem?.id) return;
      const left = at - s.getActualPositionMs();
      if (left <= 0) skipOnce();
      else timer = setTimeout(plan, left);
    };
    plan();
    const unsubscribe = usePlaybackStore.subscribe(plan);
    return () => {
      clearTimeout(timer);
      unsubscribe();
    };
  }, [active]);
  return skipOnce;
}

/** Drives the provider players of the mounted room and reports what plays to the desktop. */
export function RoomPlayer({ providers, mainWindow, minimized }: RoomPlayerProps) {
  const rights = usePlayerRights();
  const room = rights.room;
  const item = usePlaybackStore((s) => s.currentPlaylistItem);
  const isPlaying = usePlaybackStore((s) => s.isPlaying);
  const authoritative = usePlaybackStore((s) => s.authoritativePlayback);
  const authoritativeAt = usePlaybackStore((s) => s.authoritativeClientReferenceTime);
  const positionMs = usePlaybackStore((s) => s.positionMs);
  const reference = usePlaybackStore((s) => s.clientReferenceTime);
  // Where a paused page holds the player: a listener's own pause is not where the room's record was.
  const heldAt = usePlaybackStore((s) => (s.isPlaying ? null : s.actualPositionMs));
  const resetVersion = usePlaybackStore((s) => s.resetVersion);
  const queue = useQueueStore((s) => s.playlistItems);
  const storedVolume = useVolumeStore((s) => s.volume);
  const previewing = useRoomPreviewStore((s) => s.room !== null);
  const volume = previewing ? 0 : storedVolume;
  const [needsGesture, setNeedsGesture] = useState(false);
  const host = rights.isHost;
  const mode = room?.mode ?? null;

  const enabled = (source: Source) =>
    providers.includes(source) && (room?.settings.enabledSources.includes(source) ?? false);
  const uses = (source: Source) => item?.sourceType === source || queue.some((entry) => entry.sourceType === source);
  const preload = (source: Source) =>
    item?.sourceType === source ? null : (queue.find((entry) => entry.sourceType === source) ?? null);

  const casting = useCastStore((s) => (s.isConnected ? s.currentSession : null));
  useEffect(() => void useCastStore.getState().initialize(), []);
  useCastHandover(room?.id ?? null);

  const unloaded = useHiddenUnload(mainWindow && !isPlaying && item !== null);
  const skipAtEnd = useHostEndSkip(mode === 'host' && host);
  // Only the shown room's player: a minimised one may belong to another room than "resume" opens.
  useResumeRequest(rights.canPlay, !minimized);

  // The desktop's record of what plays in this window, sent whenever a field changes.
  const lastReport = useRef<NowPlayingReport | null>(null);
  useEffect(() => {
    if (!room) return;
    const report = nowPlayingReport({
      room,
      item,
      positionMs: heldAt ?? authoritative.positionMs,
      positionAt: authoritativeAt,
      volume,
      isPlaying: isPlaying && !needsGesture,
      canPlay: rights.canPlay,
      canSkip: rights.canSkip,
    });
    if (sameReport(lastReport.current, report)) return;
    lastReport.current = report;
    sendNowPlaying(report);
  });
  useEffect(() => () => sendNowPlaying(leftRoomReport()), []);

  useMediaSession({
    item,
    isPlaying,
    positionMs: heldAt ?? positionMs,
    reference,
    resetVersion,
    canSkip: rights.canSkip,
    onPlay: () => setPlaying(true),
    onPause: () => setPlaying(false),
    onNext: requestNext,
    onPrevious: requestPrevious,
  });

  // Player commands from the application menu, the tray panel and the media keys.
  useEffect(() => {
    const onCommand = (event: Event) => {
      const parsed = parsePageCommand((event as CustomEvent<unknown>).detail);
      const volumeStore = useVolumeStore.getState();
      if (parsed?.kind === 'volume') volumeStore.setVolume(parsed.level);
      if (parsed?.kind !== 'player') return;
      const command = parsed.command;
      if (command === 'play-pause') togglePlaying();
      else if (command === 'next') requestNext();
      else if (command === 'previous') requestPrevious();
      else if (command === 'mute') {
        if (volumeStore.volume > 0) volumeStore.mute();
        else volumeStore.unmute();
      } else if (command === 'volume-up') volumeStore.setVolume(volumeStore.volume + 10);
      else if (command === 'volume-down') volumeStore.setVolume(volumeStore.volume - 10);
    };
    const platform = pagePlatform();
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented) return;
      const command = playerKeyCommand(event, platform);
      if (!command) return;
      event.preventDefault();
      sendPageCommand(command);
    };
    window.addEventListener(PAGE_COMMAND_EVENT, onCommand);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener(PAGE_COMMAND_EVENT, onCommand);
      window.removeEventListener('keydown', onKey);
    };
  }, []);

  if (!room) return null;
  const ownControls = mode === 'server' || host;
  const common = {
    allowUnmutedAutoplay: true,
    autoplayOnly: true,
    isVisible: !minimized,
    fill: !minimized,
    volume,
    onLocalAlignmentChange: (aligned: boolean) => usePlaybackStore.getState().setLocalPlaybackAligned(aligned),
    onEnded: () => mode === 'host' && host && skipAtEnd(),
    onProviderError: reportProviderError,
    onNeedsUserGestureChange: setNeedsGesture,
    ...(ownControls
      ? { onLocalPlay: () => setPlaying(true), onLocalPause: () => setPlaying(false), onLocalSeek: seekTo }
      : {}),
  };
  if (unloaded) return <div data-room-player="unloaded" />;
  // The receiver plays the room while casting; the page's own players stay away.
  if (casting) {
    return (
      <div
        data-room-player={room.id}
        data-casting
        class={minimized ? 'h-0 overflow-hidden' : 'grid h-full w-full place-items-center'}
      >
        <p class="text-sm font-medium">{`Casting to ${casting.deviceName}`}</p>
      </div>
    );
  }
  // Only the current item's provider is seen; the other one waits, loaded, out of sight.
  const shown = (source: Source) => !item || item.sourceType === source;
  return (
    <div data-room-player={room.id} class={minimized ? 'h-0 overflow-hidden' : 'h-full w-full'}>
      <Suspense fallback={<p class="grid h-full place-items-center text-sm opacity-70">Loading player...</p>}>
        {enabled('youtube') && uses('youtube') ? (
          <div class={shown('youtube') ? 'h-full w-full' : 'h-0 overflow-hidden'}>
            <VideoPlayer {...common} preloadPlaylistItem={preload('youtube')} />
          </div>
        ) : null}
        {enabled('soundcloud') && uses('soundcloud') ? (
          <div class={shown('soundcloud') ? 'h-full w-full' : 'h-0 overflow-hidden'}>
            <SoundCloudPlayer {...common} preloadPlaylistItem={preload('soundcloud')} />
          </div>
        ) : null}
      </Suspense>
    </div>
  );
}
