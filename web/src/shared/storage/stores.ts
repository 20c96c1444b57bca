import * as v from 'valibot';
import { LOCAL_KEYS } from './keys';
import { persistedStore } from './persisted';

interface Switch {
  enabled: boolean;
  setEnabled(enabled: boolean): void;
}

function switchStore(name: string, enabled: boolean) {
  return persistedStore<Switch, 'enabled'>(
    name,
    (set) => ({ enabled, setEnabled: (value) => set({ enabled: value }) }),
    { enabled: v.boolean() },
  );
}

/** "Rejoin when you come back"; switched on at the first desktop start. */
export const useAutoRejoinStore = switchStore(LOCAL_KEYS.autoRejoin, false);
/** The floating player preference. */
export const usePersistentPlayerStore = switchStore(LOCAL_KEYS.persistentPlayer, false);
/** "Show chat" on this device. */
export const useChatPreferenceStore = switchStore(LOCAL_KEYS.chatPreference, true);

export interface LibraryRoom {
  id: string;
  name: string;
  roomType: 'MUSIC' | 'WATCH';
  /** Milliseconds since 1970; 0 for a favourite that was never visited here. */
  visitedAt: number;
  favourite: boolean;
  admin: boolean;
}

export type LibraryRoomInput = Pick<LibraryRoom, 'id' | 'name' | 'roomType'>;

const LibraryRoomShape = v.object({
  id: v.string(),
  name: v.string(),
  roomType: v.picklist(['MUSIC', 'WATCH']),
  visitedAt: v.number(),
  favourite: v.boolean(),
  admin: v.boolean(),
});

/** A stored list keeps the rooms that read back whole; a damaged entry is dropped, not the list. */
const StoredRooms = v.pipe(
  v.array(v.unknown()),
  v.transform((list) =>
    list.flatMap((item) => {
      const parsed = v.safeParse(LibraryRoomShape, item);
      return parsed.success ? [parsed.output] : [];
    }),
  ),
);

interface RoomLibrary {
  rooms: LibraryRoom[];
  remember(room: LibraryRoomInput, admin: boolean): void;
  toggleFavourite(room: LibraryRoomInput): void;
  forget(id: string): void;
}

export const useRoomLibraryStore = persistedStore<RoomLibrary, 'rooms'>(
  LOCAL_KEYS.roomLibrary,
  (set, get) => ({
    rooms: [],
    remember(room, admin) {
      const rooms = get().rooms;
      const known = rooms.find((item) => item.id === room.id);
      const entry: LibraryRoom = {
        id: room.id,
        name: room.name,
        roomType: room.roomType,
        visitedAt: Date.now(),
        favourite: known?.favourite ?? false,
        admin,
      };
      set({ rooms: [entry, ...rooms.filter((item) => item.id !== room.id)] });
    },
    toggleFavourite(room) {
      const rooms = get().rooms;
      if (rooms.some((item) => item.id === room.id)) {
        set({ rooms: rooms.map((item) => (item.id === room.id ? { ...item, favourite: !item.favourite } : item)) });
      } else {
        const entry: LibraryRoom = { ...pickRoom(room), visitedAt: 0, favourite: true, admin: false };
        set({ rooms: [...rooms, entry] });
      }
    },
    forget(id) {
      set({ rooms: get().rooms.filter((item) => item.id !== id) });
    },
  }),
  { rooms: StoredRooms },
);

function pickRoom(room: LibraryRoomInput): LibraryRoomInput {
  return { id: room.id, name: room.name, roomType: room.roomType };
}
