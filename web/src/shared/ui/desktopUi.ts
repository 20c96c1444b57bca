import { create } from 'zustand';
import { readArtworkTint, readDesktopUi, writeArtworkTint, writeDesktopUi } from '../storage/local';
import type { SettingsTab } from './settingsTabs';
import { RESUME_FLAG_MS } from '../desktop/pageCommands';

export type { SettingsTab };

export interface FloatingRoom {
  id: string;
  name: string;
}

interface DesktopUiFields {
  sidebarOpen: boolean;
  inspectorOpen: boolean;
  matchCoverColor: boolean;
  hydrated: boolean;
  settingsModal: SettingsTab | null;
  resumePlayback: boolean;
  floatingRoom: FloatingRoom | null;
  queueSearchNonce: number;
}

export interface DesktopUiStore extends DesktopUiFields {
  hydrate(): void;
  setSidebarOpen(open: boolean): void;
  setInspectorOpen(open: boolean): void;
  setMatchCoverColor(on: boolean): void;
  openSettings(tab: SettingsTab | null): void;
  /** Asks the next room player to start; the wish lapses after a while. */
  requestResume(): void;
  clearResume(): void;
  setFloatingRoom(room: FloatingRoom | null): void;
  requestQueueSearch(): void;
}

export const DESKTOP_UI_DEFAULTS: DesktopUiFields = {
  sidebarOpen: true,
  inspectorOpen: true,
  matchCoverColor: false,
  hydrated: false,
  settingsModal: null,
  resumePlayback: false,
  floatingRoom: null,
  queueSearchNonce: 0,
};

/** One per page: the main and the floating window each keep their own. */
export function createDesktopUiStore() {
  let resumeTimer: ReturnType<typeof setTimeout> | undefined;
  return create<DesktopUiStore>()((set, get) => {
    const setPanels = (panels: Pick<DesktopUiFields, 'sidebarOpen' | 'inspectorOpen'>) => {
      set(panels);
      writeDesktopUi({ sidebarOpen: get().sidebarOpen, inspectorOpen: get().inspectorOpen });
    };
    return {
      ...DESKTOP_UI_DEFAULTS,
      hydrate() {
        if (get().hydrated) return;
        const stored = readDesktopUi();
        set({ ...stored, matchCoverColor: readArtworkTint(), hydrated: true });
      },
      setSidebarOpen: (open) => setPanels({ sidebarOpen: open, inspectorOpen: get().inspectorOpen }),
      setInspectorOpen: (open) => setPanels({ sidebarOpen: get().sidebarOpen, inspectorOpen: open }),
      setMatchCoverColor(on) {
        set({ matchCoverColor: on });
        writeArtworkTint(on);
      },
      openSettings: (tab) => set({ settingsModal: tab }),
      requestResume() {
        clearTimeout(resumeTimer);
        set({ resumePlayback: true });
        resumeTimer = setTimeout(() => set({ resumePlayback: false }), RESUME_FLAG_MS);
      },
      clearResume() {
        clearTimeout(resumeTimer);
        set({ resumePlayback: false });
      },
      setFloatingRoom: (room) => set({ floatingRoom: room }),
      requestQueueSearch() {
        setPanels({ sidebarOpen: get().sidebarOpen, inspectorOpen: true });
        set({ queueSearchNonce: get().queueSearchNonce + 1 });
      },
    };
  });
}

export const useDesktopUiStore = createDesktopUiStore();
