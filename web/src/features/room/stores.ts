import { create } from 'zustand';
import type { PlaylistItem, Room, RoomMembers } from '../../shared/api/records';

/**
 * The merged room record is the one place of the user, the admin flag and the listener count:
 * read them through `roomUserId`, `roomIsAdmin` and `roomUsersCount`.
 */
interface RoomFields {
  room: Room | null;
  members: RoomMembers | null;
  /** Whether the listener count came from the room's event stream, which outranks room records. */
  hasLiveUsersCount: boolean;
}

export const roomUserId = (s: RoomFields): string | null => s.room?.userId ?? null;
export const roomIsAdmin = (s: RoomFields): boolean => s.room?.isAdmin ?? false;
export const roomUsersCount = (s: RoomFields): number => s.room?.userCount ?? 0;

export interface RoomStore extends RoomFields {
  setRoom(room: Room): void;
  setHost(userId: string): void;
  setMembers(members: RoomMembers): void;
  setUsersCount(count: number): void;
  setSession(userId: string, isAdmin: boolean): void;
  reset(): void;
}

const EMPTY_ROOM: RoomFields = { room: null, members: null, hasLiveUsersCount: false };

/** Merges a `Room` over what is known: another room starts afresh, the same room keeps the session. */
export function mergeRoom(old: RoomFields, room: Room): RoomFields {
  const same = old.room?.id === room.id;
  const userId = room.userId ?? (same ? roomUserId(old) : null);
  let isAdmin = room.userId !== undefined ? (room.isAdmin ?? false) : same ? roomIsAdmin(old) : false;
  if (!room.hasPassword) isAdmin = false;
  let usersCount: number;
  if (same && old.hasLiveUsersCount) usersCount = roomUsersCount(old);
  else usersCount = room.userCount ?? (same ? roomUsersCount(old) : 0);
  const merged: Room = { ...room, userCount: usersCount, isAdmin };
  if (userId !== null) merged.userId = userId;
  else delete merged.userId;
  return {
    room: merged,
    members: same ? old.members : null,
    hasLiveUsersCount: same ? old.hasLiveUsersCount : false,
  };
}

export const useRoomStore = create<RoomStore>()((set, get) => ({
  ...EMPTY_ROOM,
  setRoom: (room) => set(mergeRoom(get(), room)),
  setHost(userId) {
    const room = get().room;
    if (room) set({ room: { ...room, hostId: userId } });
  },
  setMembers: (members) => set({ members }),
  setUsersCount(count) {
    const room = get().room;
    set({ hasLiveUsersCount: true, room: room ? { ...room, userCount: count } : room });
  },
  setSession(userId, isAdmin) {
    const room = get().room;
    if (room) set({ room: { ...room, userId, isAdmin } });
  },
  reset: () => set(EMPTY_ROOM),
}));

export interface QueueStore {
  playlistItems: PlaylistItem[];
  setPlaylistItems(list: readonly PlaylistItem[]): void;
  addPlaylistItem(item: PlaylistItem): void;
  removePlaylistItem(id: string): void;
  positionPlaylistItem(item: PlaylistItem, position: number): void;
}

/** The queue in the service's order; the page never reorders it on its own. */
export const useQueueStore = create<QueueStore>()((set, get) => ({
  playlistItems: [],
  setPlaylistItems: (list) => set({ playlistItems: [...list] }),
  addPlaylistItem(item) {
    const list = get().playlistItems;
    if (!list.some((entry) => entry.id === item.id)) set({ playlistItems: [...list, item] });
  },
  removePlaylistItem: (id) => set({ playlistItems: get().playlistItems.filter((entry) => entry.id !== id) }),
  positionPlaylistItem(item, position) {
    const rest = get().playlistItems.filter((entry) => entry.id !== item.id);
    const at = Math.min(Math.max(0, Math.trunc(position) || 0), rest.length);
    set({ playlistItems: [...rest.slice(0, at), item, ...rest.slice(at)] });
  },
}));
