import type { RoomType } from '../../shared/api/records';

/** Whether a room (or a form's or store's room type) is a WATCH room: videos, not songs. */
export const isWatchRoom = (roomType: string | null | undefined): boolean => roomType === 'WATCH';

/** The room type an address's `type` parameter asks for: "watch", or music for anything else. */
export const roomTypeOfParam = (type: string | null | undefined): RoomType => (type === 'watch' ? 'WATCH' : 'MUSIC');

/** The room type a filter's `type` parameter keeps to: "music", "watch", or none for anything else. */
export const roomTypeFilter = (type: string | null | undefined): RoomType | undefined =>
  type === 'music' ? 'MUSIC' : type === 'watch' ? 'WATCH' : undefined;

/** The words a room's type puts into labels: a WATCH room speaks of videos and cinema, any other of
 *  songs and parties. */
export const partyLabel = (roomType: string) => (isWatchRoom(roomType) ? 'Cinema mode' : 'Party mode');
export const addLabel = (roomType: string) => (isWatchRoom(roomType) ? 'Add video' : 'Add song');
