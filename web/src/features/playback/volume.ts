import { create } from 'zustand';
import { LOCAL_KEYS } from '../../shared/storage/keys';
import { readAudibleVolume, readVolume, writeVolume } from '../../shared/storage/local';

interface VolumeStore {
  volume: number;
  setVolume(volume: number): void;
  mute(): void;
  /** Back to the last audible level (100 when none is kept). */
  unmute(): void;
}

/** The player volume, shared with the other windows through local storage. */
export const useVolumeStore = create<VolumeStore>()((set) => ({
  volume: readVolume(),
  setVolume(volume) {
    if (!Number.isFinite(volume)) return;
    writeVolume(volume);
    set({ volume: Math.min(100, Math.max(0, Math.round(volume))) });
  },
  mute() {
    writeVolume(0);
    set({ volume: 0 });
  },
  unmute() {
    const level = readAudibleVolume();
    writeVolume(level);
    set({ volume: level });
  },
}));

if (typeof window !== 'undefined') {
  window.addEventListener('storage', (event) => {
    if (event.key === null || event.key === LOCAL_KEYS.playerVolume) useVolumeStore.setState({ volume: readVolume() });
  });
}
