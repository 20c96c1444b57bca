import { create } from 'zustand';

export type PositionUpdates = 'continuous' | 'host-only';

interface PlaybackStore {
  /** "host-only" on the desktop, where the program reports positions itself. */
  positionUpdates: PositionUpdates;
  setPositionUpdates(mode: PositionUpdates): void;
}

export const usePlaybackStore = create<PlaybackStore>()((set) => ({
  positionUpdates: 'continuous',
  setPositionUpdates: (positionUpdates) => set({ positionUpdates }),
}));
