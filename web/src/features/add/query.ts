import { create } from 'zustand';

interface AddQuery {
  roomId: string | null;
  text: string;
  set(roomId: string, text: string): void;
  /** The text for this room; another room's text is dropped. */
  forRoom(roomId: string): string;
}

/** The add panel's field text, kept while the panel is closed and dropped when the room changes. */
export const useAddQuery = create<AddQuery>()((set, get) => ({
  roomId: null,
  text: '',
  set: (roomId, text) => set({ roomId, text }),
  forRoom(roomId) {
    if (get().roomId !== roomId) set({ roomId, text: '' });
    return get().text;
  },
}));
