import type { ComponentChildren } from 'preact';
import { lazy, Suspense } from 'preact/compat';
import { useEffect, useRef, useState } from 'preact/hooks';
import { useDesktopUiStore, type FloatingRoom } from '../../../../shared/ui/desktopUi';
import { useRootData } from '../../../../shared/api/rootData';
import { useCastStore } from '../../../cast/store';
import { LiveRoom } from '../LiveRoom';
import { useRouter } from '../../../../shared/router/components';
import type { RoomRouteData } from '../../openRoom';
import { usePersistentPlayerStore } from '../../../../shared/storage/stores';
import { closeFloatingRoom, handRoomToFloating } from '../../../playback/floating';
import { keepAliveRoom } from '../../../playback/keepAlive';
import { pageBridge } from '../../../../shared/desktop/bridge';
import { useSlotBox } from '../../../playback/playerSlot';
import { useRoomPreviewStore } from '../../../playback/preview';
import { useRoomPage } from '../roomPage';

// The minimised room's bar is only needed away from the room page: it stays out of the first paint.
const CompactTransport = lazy(() => import('./TransportBar').then((m) => ({ default: m.CompactTransport })));

export { FLOATING_FAILED } from '../../../playback/floating';

/**
 * The pop-out of the desktop main window: the room goes to the floating window and, from the room
 * page, the main window goes on to the library. Null where there is nothing to pop out to.
 */
export function usePopOut(): ((room: FloatingRoom) => void) | null {
  const router = useRouter();
  const floatingWindow = useRootData()?.floating ?? false;
  const onRoomPage = useRoomPage() !== null;
  if (floatingWindow || !pageBridge()?.floating) return null;
  return (room) => {
    void handRoomToFloating(room).then((opened) => {
      if (opened && onRoomPage) void router.navigate('/library');
    });
  };
}

/**
 * Lays the players over the room view's player area; a minimised room keeps them out of sight. The
 * frame is outside the stage, so it takes the stage's light text itself: the stage is dark in
 * either theme.
 */
function PlayerFrame({ minimized, children }: { minimized: boolean; children: ComponentChildren }) {
  const box = useSlotBox();
  if (minimized || !box)
    return (
      <div class="h-0 overflow-hidden" data-player-frame="hidden">
        {children}
      </div>
    );
  return (
    <div
      class="fixed z-10 overflow-hidden text-white"
      style={{ left: `${box.left}px`, top: `${box.top}px`, width: `${box.width}px`, height: `${box.height}px` }}
      data-player-frame="slot"
    >
      {children}
    </div>
  );
}

/**
 * Decides which room view is mounted: the shown room page's, or (in the main window, elsewhere) the
 * last room, minimised, or handed to the floating window when the floating player is preferred.
 */
export function PersistentPlayerHost() {
  const rootData = useRootData();
  const floatingWindow = rootData?.floating ?? false;
  const page = useRoomPage();
  const floatingPreferred = usePersistentPlayerStore((s) => s.enabled);
  const floatingRoom = useDesktopUiStore((s) => s.floatingRoom);
  const [last, setLast] = useState<RoomRouteData | null>(null);
  const popOut = usePopOut();

  useEffect(() => {
    if (page) setLast(page);
  }, [page]);

  // Back on a room page in the main window: the preview and the floating player give way.
  useEffect(() => {
    if (floatingWindow || !page) return;
    useRoomPreviewStore.getState().close();
    closeFloatingRoom();
  }, [page?.room.id, floatingWindow]);

  useEffect(() => {
    if (!floatingWindow && !floatingPreferred) closeFloatingRoom();
  }, [floatingPreferred, floatingWindow]);

  // The floating window ended, or could not open: away from the room's page, its room ends here too
  // ("Close player" there stops playback).
  const handedOff = useRef<string | null>(null);
  useEffect(() => {
    if (floatingRoom) {
      handedOff.current = floatingRoom.id;
      return;
    }
    if (handedOff.current !== null && !page) setLast(null);
    handedOff.current = null;
  }, [floatingRoom?.id]);

  const handOff = floatingPreferred && !floatingWindow && !page && last !== null;
  useEffect(() => {
    if (!handOff || !last || useDesktopUiStore.getState().floatingRoom?.id === last.room.id) return;
    void handRoomToFloating({ id: last.room.id, name: last.room.name });
  }, [handOff, last?.room.id]);

  const mounted = page ?? (floatingWindow || floatingPreferred || floatingRoom ? null : last);
  const mountedId = mounted?.room.id ?? null;
  useEffect(() => {
    keepAliveRoom(mountedId);
    return () => keepAliveRoom(null);
  }, [mountedId]);

  if (!mounted) return <div id="persistent-player-host" hidden />;
  const minimized = page === null;
  const closePlayer = () => {
    useCastStore.getState().cleanup();
    setLast(null);
  };
  return (
    <div id="persistent-player-host" data-minimized={minimized ? 'true' : 'false'}>
      {minimized ? (
        <Suspense fallback={null}>
          <CompactTransport room={mounted.room} onPopOut={popOut} onClose={closePlayer} />
        </Suspense>
      ) : null}
      <PlayerFrame minimized={minimized}>
        <LiveRoom
          key={mounted.room.id}
          roomId={mounted.room.id}
          data={mounted}
          minimized={minimized}
          mainWindow={!floatingWindow}
          providers={mounted.providers}
        />
      </PlayerFrame>
    </div>
  );
}
