import { create } from 'zustand';
import type { PlaylistItem } from '../../shared/api/records';
import { themeStore } from '../../shared/ui/theme';
import { castBridge, isCastSupported } from './bridge';
import type { DesktopCastManager } from './DesktopCastManager';
import {
  castError,
  CAST_ERRORS,
  logCastFailure,
  SupersededConnect,
  type CastError,
  type CastPlaybackState,
  type CastRoomInfo,
  type CastSession,
  type CastTarget,
  type CastTheme,
} from './types';

interface CastFields {
  isSupported: boolean;
  isInitialized: boolean;
  availableDevices: CastTarget[];
  currentSession: CastSession | null;
  isConnected: boolean;
  lastError: CastError | null;
  isDiscovering: boolean;
}

export interface CastStore extends CastFields {
  initialize(): Promise<void>;
  discoverDevices(): Promise<void>;
  forceDiscovery(): Promise<void>;
  stopDiscovery(): void;
  connectToDevice(deviceId: string): Promise<void>;
  disconnectFromDevice(deviceId: string): Promise<void>;
  syncPlaybackState(state: CastPlaybackState): void;
  updateQueue(items: PlaylistItem[]): void;
  updateRoomInfo(info: CastRoomInfo): void;
  joinRoom(roomId: string, castToken: string): void;
  updateTheme(theme: CastTheme): void;
  clearError(): void;
  cleanup(): void;
}

const idle = (): Omit<CastFields, 'isSupported'> => ({
  isInitialized: false,
  availableDevices: [],
  currentSession: null,
  isConnected: false,
  lastError: null,
  isDiscovering: false,
});

let manager: DesktopCastManager | null = null;
let initializing: Promise<void> | null = null;

export const useCastStore = create<CastStore>()((set, get) => {
  const fail = (code: keyof typeof CAST_ERRORS, error: unknown) => {
    logCastFailure(CAST_ERRORS[code], error);
    set({ lastError: castError(code, error) });
  };
  /** Runs a message-sending operation of a connected session, recording a throw under its code. */
  const whileConnected = (code: keyof typeof CAST_ERRORS, run: (cast: DesktopCastManager) => void) => {
    if (!get().isConnected || !manager) return;
    try {
      run(manager);
    } catch (error) {
      fail(code, error);
    }
  };
  const sessionChange = async (code: keyof typeof CAST_ERRORS, run: (cast: DesktopCastManager) => Promise<unknown>) => {
    if (!manager) return;
    try {
      await run(manager);
    } catch (error) {
      if (error instanceof SupersededConnect) return;
      fail(code, error);
    }
  };

  const load = async () => {
    try {
      const { DesktopCastManager } = await import('./DesktopCastManager');
      const created = new DesktopCastManager(castBridge(), { theme: () => themeStore().getState().resolvedTheme });
      created.onDevicesChanged((devices) => set({ availableDevices: devices }));
      created.onSessionStateChange((session) =>
        set({
          currentSession: session.state === 'disconnected' ? null : session,
          isConnected: session.state === 'connected',
        }),
      );
      created.onCastError((error) => {
        logCastFailure(error.code, error.description);
        set({ lastError: error });
      });
      manager = created;
      set({ availableDevices: created.getAvailableDevices(), isInitialized: true });
    } catch (error) {
      set({ isSupported: false });
      fail('INITIALIZATION_FAILED', error);
    }
  };

  return {
    isSupported: typeof window !== 'undefined' && isCastSupported(window),
    ...idle(),

    initialize() {
      if (get().isInitialized || !get().isSupported) return Promise.resolve();
      initializing ??= load().finally(() => {
        initializing = null;
      });
      return initializing;
    },

    async discoverDevices() {
      if (!manager) return;
      try {
        set({ availableDevices: await manager.discoverDevices() });
      } catch (error) {
        fail('DISCOVERY_FAILED', error);
      }
    },

    async forceDiscovery() {
      if (!manager) return;
      set({ isDiscovering: true });
      try {
        await manager.forceDiscovery();
      } catch (error) {
        set({ isDiscovering: false });
        fail('DISCOVERY_FAILED', error);
      }
    },

    stopDiscovery() {
      manager?.stopDiscovery();
      set({ isDiscovering: false });
    },

    connectToDevice: (deviceId) => sessionChange('CONNECTION_FAILED', (cast) => cast.connectToDevice(deviceId)),
    disconnectFromDevice: (deviceId) =>
      sessionChange('DISCONNECTION_FAILED', (cast) => cast.disconnectFromDevice(deviceId)),

    syncPlaybackState: (state) => whileConnected('SYNC_FAILED', (cast) => cast.syncPlaybackState(state)),
    updateQueue: (items) => whileConnected('QUEUE_UPDATE_FAILED', (cast) => cast.updateQueue(items)),
    updateRoomInfo: (info) => whileConnected('ROOM_UPDATE_FAILED', (cast) => cast.updateRoomInfo(info)),
    joinRoom: (roomId, castToken) => whileConnected('JOIN_ROOM_FAILED', (cast) => cast.joinRoom(roomId, castToken)),
    updateTheme: (theme) => whileConnected('THEME_UPDATE_FAILED', (cast) => cast.updateTheme(theme)),

    clearError: () => set({ lastError: null }),

    cleanup() {
      manager?.destroy();
      manager = null;
      set(idle());
    },
  };
});
