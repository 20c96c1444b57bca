export interface ProgressLimits {
  /** A check still unanswered after this long is given up. */
  abandonMs: number;
  /** A step larger than this is a jump, not play. */
  stepMaxMs: number;
}

/** Checks in a row that decide: this many progressing ones mean playing, as many still ones not. */
const DECIDING_CHECKS = 2;

/**
 * Whether a player that only answers by callbacks really plays: its position must advance by small
 * steps over consecutive checks. A player that claims to play but stands still (blocked autoplay)
 * counts as not playing, so the start retries go on.
 */
export class ProgressWatch {
  playing = false;
  private progressing = 0;
  private still = 0;
  private last: number | null = null;
  private pendingSince: number | null = null;

  constructor(private readonly limits: ProgressLimits) {}

  /** A seek or another track: the steps start again from the next answer. */
  restart(): void {
    this.progressing = 0;
    this.still = 0;
    this.last = null;
  }

  /** Another track: nothing is known of it yet. */
  newTrack(): void {
    this.playing = false;
    this.restart();
  }

  /**
   * Starts a check; returns its token, or null while the previous check is unanswered. A check
   * unanswered for too long is given up: the counts restart and the track counts as not playing.
   */
  begin(now: number): number | null {
    if (this.pendingSince !== null) {
      if (now - this.pendingSince < this.limits.abandonMs) return null;
      this.pendingSince = null;
      this.restart();
      this.playing = false;
    }
    this.pendingSince = now;
    return now;
  }

  /**
   * The answer to the check `token`: `stale` for a check given up, `started` when it makes the track
   * count as playing, else `counted`.
   */
  answer(token: number, paused: boolean, position: number): 'stale' | 'started' | 'counted' {
    if (this.pendingSince !== token) return 'stale';
    this.pendingSince = null;
    const step = this.last === null ? 0 : position - this.last;
    this.last = position;
    if (!paused && step > 0 && step <= this.limits.stepMaxMs) {
      this.still = 0;
      this.progressing += 1;
      if (this.progressing >= DECIDING_CHECKS && !this.playing) {
        this.playing = true;
        return 'started';
      }
    } else {
      this.progressing = 0;
      this.still += 1;
      if (paused || this.still >= DECIDING_CHECKS) this.playing = false;
    }
    return 'counted';
  }
}
