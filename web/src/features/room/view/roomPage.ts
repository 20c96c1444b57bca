import { useSnapshot } from '../../../shared/router/components';
import type { RoomRouteData } from '../openRoom';

export const ROOM_ROUTE = '/:id/*';

const isRoomData = (data: unknown): data is RoomRouteData =>
  typeof data === 'object' && data !== null && 'room' in data && typeof (data as RoomRouteData).room?.id === 'string';

/**
 * The room the shown page is, when its data loaded. A module of its own, so the frame that asks
 * does not wait for the player host's code.
 */
export function useRoomPage(): RoomRouteData | null {
  const snapshot = useSnapshot();
  if (snapshot.path !== ROOM_ROUTE || snapshot.error !== undefined || !isRoomData(snapshot.data)) return null;
  return snapshot.data;
}
