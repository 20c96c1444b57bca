import type { PlaybackStore } from '../../playback/store';
import { ALIGNMENT_WINDOW_MS } from '../contract';

/** What the local player is doing, as a player reports it to the alignment check. */
export interface LocalPlayback {
  itemId: string;
  playing: boolean;
  positionMs: number;
}

/**
 * Aligned: the same item as the room's authoritative state, the same playing flag, and within the
 * alignment window of its position. The listener's own changes are judged against the room's record,
 * not against what the page shows.
 */
export function isAligned(
  local: LocalPlayback,
  store: Pick<PlaybackStore, 'authoritativePlayback' | 'getAuthoritativePositionMs'>,
): boolean {
  const authoritative = store.authoritativePlayback;
  return (
    authoritative.currentPlaylistItem?.id === local.itemId &&
    authoritative.isPlaying === local.playing &&
    Math.abs(local.positionMs - store.getAuthoritativePositionMs()) <= ALIGNMENT_WINDOW_MS
  );
}

/**
 * Reports alignment on every check (the room's state may have moved to match, or away, meanwhile), and
 * misalignment only from the `missesToReport`-th miss in a row, so a player that needs a moment after a
 * change is not taken for the listener's own action.
 */
export function alignmentReporter(
  missesToReport: number,
  report: (aligned: boolean) => void,
): (aligned: boolean) => void {
  let misses = 0;
  return (aligned) => {
    if (aligned) {
      misses = 0;
      report(true);
    } else if (++misses >= missesToReport) {
      report(false);
    }
  };
}

export interface LocalSeekLimits {
  /** A position this far from where the last sample leads is a seek. */
  jumpMs: number;
  /** Between two reports. */
  reportGapMs: number;
}

/** Finds the listener's own seeks in a player's samples: a jump away from where the last sample leads. */
export class LocalSeekWatch {
  private last: { at: number; position: number; playing: boolean; itemId: string } | null = null;
  private lastReport = 0;

  constructor(private readonly limits: LocalSeekLimits) {}

  /** The player moved on the page's own order, or the sample cannot be compared: start afresh. */
  forget(): void {
    this.last = null;
  }

  /**
   * Takes a sample; returns the position to report as a local seek, or null. `ours` is set while the
   * page's own command may still be moving the player.
   */
  sample(now: number, sample: LocalPlayback, ours: boolean): number | null {
    const last = this.last;
    this.last = { at: now, position: sample.positionMs, playing: sample.playing, itemId: sample.itemId };
    if (!last || last.itemId !== sample.itemId || ours) return null;
    const expected = last.position + (last.playing ? now - last.at : 0);
    if (Math.abs(sample.positionMs - expected) < this.limits.jumpMs || now - this.lastReport < this.limits.reportGapMs)
      return null;
    this.lastReport = now;
    return sample.positionMs;
  }
}
