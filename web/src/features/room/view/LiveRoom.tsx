import { useEffect, useLayoutEffect, useMemo, useRef } from 'preact/hooks';
import type { Room, Source } from '../../../shared/api/records';
import { olderThanHeld, usePlaybackStore } from '../../playback/store';
import { RoomPlayer } from './player/RoomPlayer';
import { useRouter } from '../../../shared/router/components';
import type { RoomRouteData } from '../openRoom';
import { rememberRecentRoom } from '../../../shared/storage/cookies';
import { useRoomReminder } from '../../../shared/storage/reminder';
import { roomEventEffects } from '../effects';
import { holdRoomData } from '../openRoom';
import { roomActionSender } from '../sender';
import { useRoomSession } from '../session';
import { useQueueStore, useRoomStore } from '../stores';
import { subscribe, type RoomHandlers } from '../stream';
import { isWatchRoom } from '../roomWords';

export const GENERATION_RELOAD_MS = 300_000;

/** The route data's room, queue, generation flags and playback, applied to the stores. */
export function applyRoomData(data: RoomRouteData): void {
  // A reload answered before events that came since would take the room back in time.
  if (data.playback && olderThanHeld(data.playback)) return;
  useRoomStore.getState().setRoom(data.room);
  useQueueStore.getState().setPlaylistItems(data.items);
  const session = useRoomSession.getState();
  useRoomSession.setState({
    isGenerating: data.room.isGenerating,
    generationError: data.room.generationError ?? null,
    queuedCount: session.snapshotSeen ? session.queuedCount : (data.queuedCount ?? null),
  });
  if (data.playback) usePlaybackStore.getState().setPlaybackState(data.playback, data.room.mode);
}

/** The stores of a room that is no longer open: nothing of it may show in the next one. */
function leaveRoom(): void {
  usePlaybackStore.getState().clearPlaybackState();
  useRoomStore.getState().reset();
  useQueueStore.getState().setPlaylistItems([]);
  useRoomSession.getState().close();
}

export interface LiveRoomProps {
  roomId: string;
  data: RoomRouteData;
  minimized: boolean;
  mainWindow: boolean;
  providers: readonly Source[];
}

/** The open room's live copy: stores, the room stream, the players. */
export function LiveRoom({ roomId, data, minimized, mainWindow, providers }: LiveRoomProps) {
  const router = useRouter();
  const minimizedRef = useRef(minimized);
  minimizedRef.current = minimized;
  const sender = useMemo(() => roomActionSender(router, roomId), [router, roomId]);

  // After the commit, so the stores are not emptied by the previous room's clean-up; that clean-up
  // then finds another room open and leaves it alone, so the previous room is left here.
  useLayoutEffect(() => {
    const previous = useRoomSession.getState().roomId;
    if (previous !== null && previous !== roomId) leaveRoom();
    useRoomSession.getState().open(roomId, sender);
  }, [roomId, sender]);
  useLayoutEffect(() => applyRoomData(data), [data]);
  // What a return to this room's page loads without asking: the stores' current copy, with what the
  // stream said since (a generation that ended), not the data of the first load.
  useEffect(() => {
    const hold = () => {
      const room = useRoomStore.getState().room;
      if (!room || room.id !== roomId) return holdRoomData(roomId, data);
      const { isGenerating, generationError, queuedCount } = useRoomSession.getState();
      const kept: Room = { ...room, isGenerating };
      if (generationError === null) delete kept.generationError;
      else kept.generationError = generationError;
      const current: RoomRouteData = {
        ...data,
        room: kept,
        items: useQueueStore.getState().playlistItems,
        playback: usePlaybackStore.getState().authoritativePlayback,
      };
      if (queuedCount === null) delete current.queuedCount;
      else current.queuedCount = queuedCount;
      return holdRoomData(roomId, current);
    };
    let release = hold();
    const again = () => {
      release();
      release = hold();
    };
    const stops = [useRoomStore, useQueueStore, usePlaybackStore, useRoomSession].map((store) =>
      store.subscribe(again),
    );
    return () => {
      for (const stop of stops) stop();
      release();
    };
  }, [roomId, data]);

  useEffect(() => {
    const { room } = data;
    if (roomId.length > 0)
      rememberRecentRoom(isWatchRoom(room.roomType) ? 'watch' : 'music', { id: room.id, name: room.name });
  }, [roomId]);
  useRoomReminder(roomId, minimized);

  // The room stream, for as long as this room is mounted; the handlers read the latest state.
  const handlers = useRef<RoomHandlers>({});
  handlers.current = useMemo(
    () =>
      roomEventEffects({
        reload() {
          if (!minimizedRef.current) return void router.revalidate('reconnect');
          const fetcher = router.createFetcher();
          void fetcher
            .load(`/resources/players?room=${encodeURIComponent(roomId)}`)
            .then(() => {
              const answer = fetcher.getSnapshot().data as RoomRouteData | undefined;
              if (answer && answer.room?.id === useRoomStore.getState().room?.id) applyRoomData(answer);
            })
            .finally(() => fetcher.dispose());
        },
        snapshotSeen: () => useRoomSession.setState({ snapshotSeen: true, queuedCount: null }),
        generation: (isGenerating, generationError) => useRoomSession.setState({ isGenerating, generationError }),
      }),
    [router, roomId],
  );
  useEffect(() => subscribe(undefined, roomId, handlers), [roomId]);

  // A generation that runs long: the route data are reloaded once 300 s after it started.
  const generating = useRoomSession((s) => s.isGenerating);
  useEffect(() => {
    if (!generating) return;
    const timer = setTimeout(() => void router.revalidate('generation'), GENERATION_RELOAD_MS);
    return () => clearTimeout(timer);
  }, [generating, router]);

  useEffect(
    () => () => {
      if (useRoomSession.getState().roomId === roomId) leaveRoom();
    },
    [roomId],
  );

  return <RoomPlayer providers={providers} mainWindow={mainWindow} minimized={minimized} />;
}
