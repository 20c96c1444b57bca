/** Local-storage keys of the pages; all windows of the origin share them. */
export const LOCAL_KEYS = {
  preferences: 'preferences',
  desktopStarting: 'quib-desktop-starting',
  autoRejoin: 'quib-auto-rejoin',
  roomReminder: 'quib:room-reminder',
  persistentPlayer: 'quib-persistent-player',
  desktopFloatingPlayer: 'quib-desktop-floating-player',
  desktopUi: 'quib-desktop-ui',
  desktopArtworkMode: 'quib-desktop-artwork-mode',
  roomLibrary: 'quib-room-library',
  chatPreference: 'quib-chat-preference',
  aiDiscovered: 'quib-ai-discovered',
  playerVolume: 'nuvas-player-volume',
  playerAudibleVolume: 'nuvas-player-audible-volume',
  plausibleIgnore: 'plausible_ignore',
} as const;

export type RoomKind = 'music' | 'watch';

export const recentRoomsCookie = (kind: RoomKind) => `quib-recent-rooms-${kind}`;
export const roomTabCookie = (kind: RoomKind) => `quib-room-tab-${kind}`;
export const generationSessionKey = (roomType: 'MUSIC' | 'WATCH') => `quib:generation:${roomType}`;
export const deploymentSessionKey = (manifest: string, version: string) => `_nuvas:deployment:${manifest}:${version}`;

export const ONE_YEAR_SECONDS = 31_536_000;
