import type { PlaylistItem, Room } from '../../shared/api/records';
import { pageBridge } from '../../shared/desktop/bridge';

/** The record the desktop keeps per window: tray, media keys and the tray panel read it. */
export interface NowPlayingReport {
  roomId: string | null;
  roomName: string | null;
  title: string | null;
  publisher: string | null;
  thumbnailUrl: string | null;
  durationMs: number;
  positionMs: number;
  positionAt: number;
  volume: number;
  isPlaying: boolean;
  canPlay: boolean;
  canSkip: boolean;
}

const finite = (value: number) => (Number.isFinite(value) ? value : 0);

export interface NowPlayingInput {
  room: Pick<Room, 'id' | 'name'>;
  item: PlaylistItem | null;
  positionMs: number;
  positionAt: number;
  volume: number;
  isPlaying: boolean;
  canPlay: boolean;
  canSkip: boolean;
}

export function nowPlayingReport(input: NowPlayingInput): NowPlayingReport {
  const item = input.item;
  return {
    roomId: input.room.id,
    roomName: input.room.name || null,
    title: item?.title ?? null,
    publisher: item?.publisher ?? null,
    thumbnailUrl: item?.thumbnailUrl ?? null,
    durationMs: item ? finite(item.duration * 1_000) : 0,
    positionMs: finite(input.positionMs),
    positionAt: finite(input.positionAt),
    volume: finite(input.volume),
    isPlaying: input.isPlaying,
    canPlay: input.canPlay,
    canSkip: input.canSkip,
  };
}

/** What a window reports once its room view is gone. */
export function leftRoomReport(now = Date.now()): NowPlayingReport {
  return {
    roomId: null,
    roomName: null,
    title: null,
    publisher: null,
    thumbnailUrl: null,
    durationMs: 0,
    positionMs: 0,
    positionAt: now,
    volume: 0,
    isPlaying: false,
    canPlay: false,
    canSkip: false,
  };
}

export const sameReport = (a: NowPlayingReport | null, b: NowPlayingReport) =>
  a !== null && (Object.keys(b) as (keyof NowPlayingReport)[]).every((key) => a[key] === b[key]);

export function sendNowPlaying(report: NowPlayingReport): void {
  try {
    pageBridge()?.nowPlaying?.(report);
  } catch {
    // The report is advisory: a failing bridge must not break playback.
  }
}
