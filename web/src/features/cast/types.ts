import type { PlaylistItem } from '../../shared/api/records';

export type CastTheme = 'light' | 'dark';

export interface CastTarget {
  id: string;
  name: string;
  type: 'chromecast';
  capabilities: string[];
  isAvailable: boolean;
  lastSeen: number;
}

export type CastSessionState = 'connecting' | 'connected' | 'disconnected';

export interface CastSession {
  /** The receiver's session id; empty while connecting and possibly empty afterwards. */
  id: string;
  /** Unique per connection attempt on this page, so a handover is keyed on something never empty. */
  attempt: number;
  deviceId: string;
  deviceName: string;
  deviceType: 'chromecast';
  state: CastSessionState;
  startedAt: number;
  lastSyncAt?: number;
}

export const CAST_ERRORS = {
  INITIALIZATION_FAILED: 'Failed to initialize casting system',
  DISCOVERY_FAILED: 'Failed to discover casting devices',
  CONNECTION_FAILED: 'Failed to connect to casting device',
  DISCONNECTION_FAILED: 'Failed to disconnect from casting device',
  SYNC_FAILED: 'Failed to synchronize playback state',
  QUEUE_UPDATE_FAILED: 'Failed to update queue on cast device',
  ROOM_UPDATE_FAILED: 'Failed to update room info on cast device',
  JOIN_ROOM_FAILED: 'Failed to send join room message',
  THEME_UPDATE_FAILED: 'Failed to update cast display theme',
} as const;

export type CastErrorCode = keyof typeof CAST_ERRORS | 'SESSION_FAILED' | 'SESSION_ENDED';

export interface CastError {
  code: CastErrorCode;
  description: string;
  details?: unknown;
}

export function castError(code: keyof typeof CAST_ERRORS, details?: unknown): CastError {
  return { code, description: CAST_ERRORS[code], details };
}

export interface CastPlaybackState {
  isPlaying: boolean;
  positionMs: number;
  currentSong: PlaylistItem;
  updatedAt: string;
  serverTimeMs: number;
}

export interface CastRoomInfo {
  name: string;
  participantCount: number;
}

/** Cast failures carry tokens and receiver payloads in their neighbourhood: only code and message are logged. */
export function logCastFailure(what: string, error: unknown): void {
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : 'unknown error';
  console.warn(`Cast: ${what}: ${message}`);
}

/** A connect that a newer choice replaced: nothing failed, so nothing is recorded as a failure. */
export class SupersededConnect extends Error {
  constructor() {
    super('The Cast session ended before it started');
    this.name = 'SupersededConnect';
  }
}
