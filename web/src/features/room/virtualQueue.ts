export const ROW_HEIGHT = 58;
export const OVERSCAN = 4;
export const FIRST_GUESS_OVERSCAN = 6;
export const FIRST_GUESS_VIEW = 640;
const KEEP_MARGIN = 2;

export interface RowRange {
  start: number;
  /** Exclusive. */
  end: number;
}

/** The rows inside the view, the scroll top first clamped into the list. */
export function visibleRows(count: number, scrollTop: number, viewHeight: number): RowRange {
  const max = Math.max(0, count * ROW_HEIGHT - viewHeight);
  const top = Math.min(Math.max(0, scrollTop), max);
  const start = Math.floor(top / ROW_HEIGHT);
  const end = Math.min(count, Math.ceil((top + viewHeight) / ROW_HEIGHT));
  return { start: Math.min(start, count), end: Math.max(end, Math.min(start, count)) };
}

/**
 * The rows to render: the visible ones and 4 on each side. A previous range stays while it still
 * covers the visible rows and 2 on each side, stays in the list and is not larger than needed, so
 * small scrolls do not re-render the list.
 */
export function renderedRows(
  count: number,
  scrollTop: number,
  viewHeight: number | null,
  previous: RowRange | null = null,
): RowRange {
  const firstGuess = viewHeight === null;
  const visible = visibleRows(count, scrollTop, viewHeight ?? FIRST_GUESS_VIEW);
  const overscan = firstGuess ? FIRST_GUESS_OVERSCAN : OVERSCAN;
  if (previous && !firstGuess) {
    const needStart = Math.max(0, visible.start - KEEP_MARGIN);
    const needEnd = Math.min(count, visible.end + KEEP_MARGIN);
    const size = previous.end - previous.start;
    const limit = visible.end - visible.start + 2 * OVERSCAN + 1;
    if (previous.start <= needStart && previous.end >= needEnd && previous.end <= count && size <= limit)
      return previous;
  }
  return { start: Math.max(0, visible.start - overscan), end: Math.min(count, visible.end + overscan) };
}
