import type { RoomListEntry } from '../../shared/api/records';
import type { LibraryRoom } from '../../shared/storage/stores';

export const LIBRARY_ROW_REM = 3.625;
const OVERSCAN = 4;
const KEEP_MARGIN = 2;
const KEEP_EXTRA = 9;

export interface RowRange {
  start: number;
  /** Exclusive. */
  end: number;
}
const EMPTY: RowRange = { start: 0, end: 0 };

/**
 * The rows of a window-scrolled list to render, from where the list's top sits in the window: the
 * visible rows and 4 on each side. The previous range stays while it covers the visible rows and 2
 * on each side and is at most 9 rows longer than the visible part.
 */
export function libraryRows(
  count: number,
  listTop: number,
  viewHeight: number,
  rowHeight: number,
  previous: RowRange | null,
): RowRange {
  if (count === 0 || rowHeight <= 0) return EMPTY;
  const start = Math.max(0, Math.floor(-listTop / rowHeight));
  const end = Math.min(count, Math.ceil((viewHeight - listTop) / rowHeight));
  if (end <= start) return EMPTY;
  if (previous && previous.end > previous.start) {
    const covers =
      previous.start <= Math.max(0, start - KEEP_MARGIN) && previous.end >= Math.min(count, end + KEEP_MARGIN);
    if (covers && previous.end <= count && previous.end - previous.start <= end - start + KEEP_EXTRA) return previous;
  }
  return { start: Math.max(0, start - OVERSCAN), end: Math.min(count, end + OVERSCAN) };
}

/** Rows a page in web mode renders before it has measured anything (the server sent them). */
export const WEB_FIRST_ROWS = 18;

/**
 * The indexes of the rows to render, in order: the measured range (before the first measurement
 * nothing in desktop mode, the first 18 rows in web mode) and the focused row wherever it is, so
 * scrolling a focused row out of the window does not take the keyboard focus with it.
 */
export function renderedRows(
  range: RowRange | null,
  count: number,
  focused: number | null,
  desktop: boolean,
): number[] {
  const shown = range ?? (desktop ? EMPTY : { start: 0, end: Math.min(count, WEB_FIRST_ROWS) });
  const start = Math.min(shown.start, count);
  const end = Math.min(shown.end, count);
  const indexes: number[] = [];
  const outside = focused !== null && focused >= 0 && focused < count && (focused < start || focused >= end);
  if (outside && focused < start) indexes.push(focused);
  for (let index = start; index < end; index++) indexes.push(index);
  if (outside && focused >= end) indexes.push(focused);
  return indexes;
}

export type SavedTab = 'recent' | 'favourites' | 'mine';

/** A saved tab's rooms, filtered by type and by the query as part of the name. */
export function savedRooms(
  rooms: readonly LibraryRoom[],
  tab: SavedTab,
  type: 'MUSIC' | 'WATCH' | undefined,
  q: string,
): LibraryRoom[] {
  const needle = q.toLowerCase();
  const kept = rooms.filter(
    (room) =>
      (tab === 'recent' ? room.visitedAt > 0 : tab === 'favourites' ? room.favourite : room.admin) &&
      (!type || room.roomType === type) &&
      (!needle || room.name.toLowerCase().includes(needle)),
  );
  return tab === 'recent' ? kept.sort((a, b) => b.visitedAt - a.visitedAt) : kept;
}

/** On discover without a query, up to 3 rooms with listeners are shown apart as live. */
export function splitLive(
  rooms: readonly RoomListEntry[],
  q: string,
): { live: RoomListEntry[]; rest: RoomListEntry[] } {
  if (q) return { live: [], rest: [...rooms] };
  const live = rooms.filter((room) => room.listenerCount > 0).slice(0, 3);
  return { live, rest: rooms.filter((room) => !live.includes(room)) };
}

// Made on first use: the first number format of a page costs milliseconds, and the library's
// module is read before the window's first frame, which formats no number.
let grouped: Intl.NumberFormat | undefined;
const n = (value: number) => (grouped ??= new Intl.NumberFormat('en-US')).format(value);
const rooms = (count: number) => (count === 1 ? 'room' : 'rooms');

export function discoverCountLine({
  shown,
  total,
  roomTotal,
  q,
}: {
  shown: number;
  total: number;
  roomTotal?: number | undefined;
  q: string;
}): string {
  if (q)
    return total > shown
      ? `Showing ${n(shown)} of ${n(total)} matching public rooms`
      : `${n(total)} matching public ${rooms(total)}`;
  const head = total > shown ? `Showing ${n(shown)} of ${n(total)} public` : `${n(total)} public`;
  if (roomTotal !== undefined && roomTotal > total) return `${head} · ${n(roomTotal)} total`;
  if (total > shown) return `${head} rooms`;
  return `${n(total)} public ${rooms(total)}`;
}

export const savedCountLine = (count: number) => `${n(count)} ${rooms(count)} · Saved on this device`;

/** Relative-time words in `locale`, or in the default language when it is no language tag (C, POSIX). */
function relativeTime(locale: string | undefined): Intl.RelativeTimeFormat {
  try {
    return new Intl.RelativeTimeFormat(locale, { numeric: 'auto' });
  } catch {
    return new Intl.RelativeTimeFormat(undefined, { numeric: 'auto' });
  }
}

/** "Last visited" of a saved room, in the user's language. */
export function lastVisited(visitedAt: number, now: number, locale?: string): string {
  if (visitedAt === 0) return 'Saved';
  const seconds = (now - visitedAt) / 1000;
  if (seconds < 60) return 'Just now';
  const words = relativeTime(locale);
  const minutes = Math.round(seconds / 60);
  if (minutes < 60) return words.format(-minutes, 'minute');
  const hours = Math.round(seconds / 3600);
  if (hours < 24) return words.format(-hours, 'hour');
  return words.format(-Math.round(seconds / 86_400), 'day');
}
