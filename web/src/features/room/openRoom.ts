import type { PlaybackState, PlaylistItem, Room, Source } from '../../shared/api/records';

/** What the room route's loader gives. */
export interface RoomRouteData {
  url: string;
  playback?: PlaybackState;
  providers: Source[];
  room: Room;
  items: PlaylistItem[];
  queuedCount?: number;
}

/**
 * The route data of the room this page has open, kept by the room's state (the room event stream
 * keeps it current), so moving between a room's panels needs no new request.
 */
const held = new Map<string, unknown>();

export const heldRoomData = (roomId: string): unknown => held.get(roomId);

export function holdRoomData(roomId: string, data: unknown): () => void {
  held.set(roomId, data);
  return () => {
    if (held.get(roomId) === data) held.delete(roomId);
  };
}
