import { useCastStore } from '../cast/store';
import { useEffect, useRef, useState } from 'preact/hooks';
import { showToast } from '../api/toast';
import { useRootData } from '../boot/rootData';
import { RoomSession } from '../room/RoomSession';
import { Link, useRouter, useSnapshot } from '../router/components';
import type { RoomRouteData } from '../routes/pages/room';
import { roomPath } from '../storage/reminder';
import { usePersistentPlayerStore } from '../storage/stores';
import { keepAliveRoom } from './keepAlive';
import { desktopBridge } from './nowPlaying';
import { useRoomPreviewStore } from './preview';

export const ROOM_ROUTE = '/:id/*';
export const FLOATING_FAILED = 'Could not open floating player';

const isRoomData = (data: unknown): data is RoomRouteData =>
  typeof data === 'object' && data !== null && 'room' in data && typeof (data as RoomRouteData).room?.id === 'string';

/** The room the shown page is, when its data loaded. */
export function useRoomPage(): RoomRouteData | null {
  const snapshot = useSnapshot();
  if (snapshot.path !== ROOM_ROUTE || snapshot.error !== undefined || !isRoomData(snapshot.data)) return null;
  return snapshot.data;
}

async function openFloating(roomId: string): Promise<boolean> {
  try {
    const bridge = desktopBridge();
    if (!bridge?.floating) return false;
    await bridge.floating('open', roomId);
    return true;
  } catch {
    return false;
  }
}

const closeFloating = () => void desktopBridge()?.floating?.('close')?.catch?.(() => undefined);

/**
 * Decides which room view is mounted: the shown room page's, or (in the main window, elsewhere) the
 * last room, minimised, or handed to the floating window when the floating player is preferred.
 */
export function PersistentPlayerHost() {
  const rootData = useRootData();
  const floatingWindow = rootData?.floating ?? false;
  const page = useRoomPage();
  const router = useRouter();
  const floatingPreferred = usePersistentPlayerStore((s) => s.enabled);
  const [last, setLast] = useState<RoomRouteData | null>(null);
  const floatingRoom = useRef<string | null>(null);

  useEffect(() => {
    if (page) setLast(page);
  }, [page]);

  // Back on a room page in the main window: the preview and the floating player give way.
  useEffect(() => {
    if (floatingWindow || !page) return;
    useRoomPreviewStore.getState().close();
    if (floatingRoom.current !== null) {
      floatingRoom.current = null;
      closeFloating();
    }
  }, [page?.room.id, floatingWindow]);

  useEffect(() => {
    if (floatingWindow || floatingPreferred || floatingRoom.current === null) return;
    floatingRoom.current = null;
    closeFloating();
  }, [floatingPreferred, floatingWindow]);

  const handOff = floatingPreferred && !floatingWindow && !page && last !== null;
  useEffect(() => {
    if (!handOff || !last || floatingRoom.current === last.room.id) return;
    const roomId = last.room.id;
    floatingRoom.current = roomId;
    void openFloating(roomId).then((opened) => {
      if (opened) return;
      if (floatingRoom.current === roomId) floatingRoom.current = null;
      setLast(null);
      showToast(FLOATING_FAILED, 'error');
    });
  }, [handOff, last?.room.id]);

  const mounted = page ?? (floatingWindow || floatingPreferred ? null : last);
  const mountedId = mounted?.room.id ?? null;
  useEffect(() => {
    keepAliveRoom(mountedId);
    return () => keepAliveRoom(null);
  }, [mountedId]);

  if (!mounted) return <div id="persistent-player-host" hidden />;
  const minimized = page === null;
  const popOut = async () => {
    const roomId = mounted.room.id;
    if (await openFloating(roomId)) {
      floatingRoom.current = roomId;
      setLast(null);
      if (page) void router.navigate('/library');
    } else {
      showToast(FLOATING_FAILED, 'error');
    }
  };
  const closePlayer = () => {
    useCastStore.getState().cleanup();
    setLast(null);
  };
  return (
    <div id="persistent-player-host" data-minimized={minimized ? 'true' : 'false'} class={minimized ? 'border-b p-2' : ''}>
      {minimized ? (
        <div class="flex items-center gap-3 text-sm" data-mini-player={mounted.room.id}>
          <Link to={roomPath(mounted.room.id)} class="truncate font-medium">
            {mounted.room.name}
          </Link>
          <button type="button" class="ml-auto rounded border px-2" aria-label="Close player" onClick={closePlayer}>
            ×
          </button>
        </div>
      ) : null}
      <RoomSession
        key={mounted.room.id}
        roomId={mounted.room.id}
        data={mounted}
        minimized={minimized}
        mainWindow={!floatingWindow}
        providers={mounted.providers}
      />
      {!floatingWindow && !minimized ? (
        <button type="button" class="mt-2 rounded border px-2 text-sm" onClick={() => void popOut()}>
          Pop out player
        </button>
      ) : null}
    </div>
  );
}
