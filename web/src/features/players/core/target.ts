import type { PlaylistItem, Source } from '../../../shared/api/records';
import { usePlaybackStore, type PlaybackStore } from '../../playback/store';

type Playback = Pick<PlaybackStore, 'currentPlaylistItem' | 'isPlaying'>;

export const isItemOf = (source: Source, item: PlaylistItem | null | undefined): item is PlaylistItem =>
  item?.sourceType === source;

/** The current item when it is this provider's: a player acts only on the items of its provider. */
export function ownItem(source: Source, playback: Playback): PlaylistItem | null {
  const item = playback.currentPlaylistItem;
  return isItemOf(source, item) ? item : null;
}

/** A player plays while the room plays an item of its provider. */
export const shouldPlay = (source: Source, playback: Playback): boolean =>
  ownItem(source, playback) !== null && playback.isPlaying;

/** Whether a local position is farther from the wanted one than the tolerance allows (any one unit). */
export const offTarget = (local: number, wanted: number, tolerance: number): boolean =>
  Math.abs(local - wanted) > tolerance;

/** The fields of the store that a player follows; a change of any other field is no news to it. */
export interface PlaybackMarks {
  updatedAt: string;
  resetVersion: number;
  isPlaying: boolean;
  itemId: string | null;
}

export const marksOf = (
  s: Pick<PlaybackStore, 'updatedAt' | 'resetVersion' | 'isPlaying' | 'currentPlaylistItem'>,
): PlaybackMarks => ({
  updatedAt: s.updatedAt,
  resetVersion: s.resetVersion,
  isPlaying: s.isPlaying,
  itemId: s.currentPlaylistItem?.id ?? null,
});

/** What a store change means to a player: a reset (tighter tolerance), a new state, or nothing. */
export function playbackChange(before: PlaybackMarks, after: PlaybackMarks): 'reset' | 'state' | null {
  if (after.resetVersion !== before.resetVersion) return 'reset';
  if (after.updatedAt !== before.updatedAt || after.isPlaying !== before.isPlaying || after.itemId !== before.itemId)
    return 'state';
  return null;
}

/** Calls `onChange` on every new state or reset of the store; returns the unsubscribe. */
export function followPlayback(onChange: (reset: boolean) => void): () => void {
  let last = marksOf(usePlaybackStore.getState());
  return usePlaybackStore.subscribe((s) => {
    const next = marksOf(s);
    const change = playbackChange(last, next);
    last = next;
    if (change) onChange(change === 'reset');
  });
}

export interface SeekLimits {
  attempts: number;
  /** Between two attempts of one state. */
  gapMs: number;
  /** Between any two seeks, also the first attempt after a reset's seek. */
  minGapMs: number;
}

/**
 * The re-seeks a new state may make toward the room's position: a widget that will not move is left
 * alone once they are spent, instead of being pulled back every few seconds.
 */
export class SeekAttempts {
  private seeks = 0;
  private lastSeek = 0;
  /** Whether the position still has to be checked for this state. */
  due = false;

  constructor(private readonly limits: SeekLimits) {}

  /** A new state: the position is checked again, with the full number of attempts. */
  renew(): void {
    this.seeks = 0;
    this.due = true;
  }

  /** The position was found close enough, or is no longer this state's business. */
  settle(): void {
    this.due = false;
  }

  seeked(now: number): void {
    this.lastSeek = now;
    this.seeks += 1;
  }

  /** Whether a check that may seek can run now; spending the last attempt ends the state's checks. */
  mayCheck(now: number): boolean {
    if (!this.due) return false;
    if (this.seeks >= this.limits.attempts) {
      this.due = false;
      return false;
    }
    if (this.seeks > 0 && now - this.lastSeek < this.limits.gapMs) return false;
    return now - this.lastSeek >= this.limits.minGapMs;
  }
}
