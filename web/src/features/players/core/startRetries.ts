/** A provider player's state in the players' own words; `other` is anything the rules do not name. */
export type PlayerState = 'unstarted' | 'ended' | 'playing' | 'paused' | 'buffering' | 'cued' | 'other';

/** What the start loop does on a tick while the player should play. */
export type StartStep = 'stop' | 'wait' | 'play' | 'kick';

/** Playing ends the loop; buffering is on its way; a pause only needs a play; anything else a kick. */
export function startStep(state: PlayerState): StartStep {
  if (state === 'playing') return 'stop';
  if (state === 'buffering') return 'wait';
  if (state === 'paused') return 'play';
  return 'kick';
}

/** A state the player reports by itself that means it stopped short of playing. */
export const needsKick = (state: PlayerState): boolean => state === 'cued' || state === 'unstarted';

export interface KickLimits {
  gapMs: number;
  /** Kicks per video; the desktop edition never gives up. */
  limit: number;
}

/** Paces the kicks that get a stuck player going: one per gap, a limited number per video. */
export class KickGate {
  private kicks = 0;
  private last = 0;

  constructor(private readonly limits: KickLimits) {}

  /** A new video gets the full number again. */
  renew(): void {
    this.kicks = 0;
  }

  /** Whether a kick may go now; one that may is counted. */
  take(now: number, unlimited: boolean): boolean {
    if (now - this.last < this.limits.gapMs) return false;
    if (!unlimited && this.kicks >= this.limits.limit) return false;
    this.last = now;
    this.kicks += 1;
    return true;
  }
}
