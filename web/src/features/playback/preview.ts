import { create } from 'zustand';
import type { PlaylistItem } from '../../shared/api/records';

export interface PreviewRoom {
  id: string;
  name: string;
  roomType?: 'MUSIC' | 'WATCH';
  currentPlaylistItem?: PlaylistItem | null;
}

interface RoomPreviewStore {
  room: PreviewRoom | null;
  open(room: PreviewRoom): void;
  close(): void;
}

/** The room the desktop frame previews without joining; the room players go silent meanwhile. */
export const useRoomPreviewStore = create<RoomPreviewStore>()((set) => ({
  room: null,
  open: (room) => set({ room }),
  close: () => set({ room: null }),
}));
