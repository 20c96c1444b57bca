import { ROW_HEIGHT, type RowRange } from './virtualQueue';

/** Faster than this (pixels per millisecond) the list is flung, and row pictures wait. */
export const FAST_SCROLL_PX_PER_MS = 3.625;
/** How long after a fast scroll the pictures catch up. */
export const ARTWORK_CATCH_UP_MS = 80;
export const ROW_SLIDE_MS = 320;
export const FIRST_ROW_FADE_MS = 96;
export const LIST_SLIDE_UP_MS = 204;

export interface ScrollSample {
  top: number;
  at: number;
}

/** The scroll speed between two samples, in pixels per millisecond. */
export function scrollSpeed(previous: ScrollSample | null, next: ScrollSample): number {
  if (!previous || next.at <= previous.at) return 0;
  return Math.abs(next.top - previous.top) / (next.at - previous.at);
}

/** Whether the pictures follow the rendered rows now, or wait for the scroll to slow down. */
export const artworkFollows = (speed: number) => speed <= FAST_SCROLL_PX_PER_MS;

export const inRange = (range: RowRange, index: number) => index >= range.start && index < range.end;

/**
 * How far each kept row moved, in pixels (old place minus new place), for the rows that changed
 * places; new rows and rows that stayed are not listed.
 */
export function rowShifts(before: ReadonlyMap<string, number>, after: readonly string[]): Map<string, number> {
  const shifts = new Map<string, number>();
  after.forEach((id, index) => {
    const old = before.get(id);
    if (old !== undefined && old !== index) shifts.set(id, (old - index) * ROW_HEIGHT);
  });
  return shifts;
}

/**
 * Whether the list's first row just left while the reader is at the top: it then fades out and the
 * list slides up, instead of every row sliding on its own.
 */
export function firstRowLeaves(before: readonly string[], after: readonly string[], scrollTop: number): boolean {
  const first = before[0];
  return first !== undefined && !after.includes(first) && scrollTop < ROW_HEIGHT;
}

export const prefersReducedMotion = () =>
  typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches;
